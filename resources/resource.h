/* Resource ids of both programs, for the resource scripts, the programs'
   code and the payload script that brackmoor_setup_package writes. */
#ifndef BRACKMOOR_RESOURCE_H
#define BRACKMOOR_RESOURCE_H

/* The icon group both programs carry, named rather than numbered. */
#define IDI_LOGO QMLOGOICON
/* The same name as the code passes it to LoadIconW. */
#define BRACKMOOR_NAME_TEXT(name) #name
#define BRACKMOOR_WIDE_NAME(name) L"" BRACKMOOR_NAME_TEXT(name)
#define IDI_LOGO_NAME BRACKMOOR_WIDE_NAME(IDI_LOGO)

/* setup.exe: its string table and its payload (RT_RCDATA). */
#define IDS_WOW64_QUESTION 2
#define IDS_ERROR_REPORT 4
#define IDR_PAYLOAD 12
/* The payload's kind beside it: its text and a NUL, of a resource type of
   its own (PAYLOADKIND), so that a setup without payload has no RT_RCDATA. */
#define IDR_PAYLOAD_KIND 1
/* The error report's next step, one per kind of failure a user can act on. */
#define IDS_HINT_DAMAGED 5
#define IDS_HINT_NOT_A_SETUP 6
#define IDS_HINT_DISK_FULL_TEMP 7
#define IDS_HINT_DISK_FULL_HERE 8
#define IDS_HINT_ACCESS_DENIED 9
#define IDS_HINT_PATH_TOO_LONG 10
#define IDS_HINT_COMMAND_TOO_LONG 11
#define IDS_HINT_OUT_OF_MEMORY 12
/* The unpacking window's text. */
#define IDS_PROGRESS_TEXT 13
/* The error report for a code that was not recorded where it arose. */
#define IDS_ERROR_REPORT_UNRECORDED 14
// The room a package needs and has, under the full-disk hint; the unpacking window's Cancel.
#define IDS_HINT_ROOM 15
#define IDS_PROGRESS_CANCEL 3

/* BrackmoorVC.exe: its string table. */
#define IDS_CRASH_PROMPT 2
#define IDS_MISSING_RUNTIME 3
#define IDS_NOT_RESUMED 4
/* The missing-runtime box after its first paragraph: the places searched,
   one line each, then what to do. */
#define IDS_SEARCH_HEADING 5
#define IDS_SEARCH_LINE 6
#define IDS_SEARCH_LINE_PATH 7
#define IDS_RUNTIME_ADVICE 8
/* The places, as the lines name them. */
#define IDS_CANDIDATE_OWN_FOLDER 10
#define IDS_CANDIDATE_VARIABLE 11
#define IDS_CANDIDATE_USER_REGISTRATION 12
#define IDS_CANDIDATE_MACHINE_REGISTRATION 13
#define IDS_CANDIDATE_SEARCH_PATH 14
/* Why a place gave no runtime. */
#define IDS_REASON_NOT_SET 20
#define IDS_REASON_NO_FOLDER 21
#define IDS_REASON_NO_RUNTIME 22
#define IDS_REASON_NO_JVM_DLL 23
#define IDS_REASON_32_BIT 24
#define IDS_REASON_NOT_LOADED 25
#define IDS_REASON_PROGRAM_NOT_FOUND 26
#define IDS_REASON_NOT_REGISTERED 27
#define IDS_REASON_VM_NOT_CREATED 28
#define IDS_REASON_COMMAND_TOO_LONG 29
#define IDS_REASON_PATH_TOO_LONG 30
#define IDS_REASON_MAIN_CLASS 31
#define IDS_REASON_OTHER 32
#define IDS_REASON_NOT_ENTERED 33
#define IDS_REASON_PASSED_OVER 34
/* What a Java VM that was not created said, the in-process start's own
   failures, and the box when a Java VM refused an option from outside
   the launcher. */
#define IDS_REASON_VM_FAILED 48
#define IDS_REASON_VM_FAILED_SAID 49
#define IDS_JNI_ERR 50
#define IDS_JNI_EVERSION 51
#define IDS_JNI_ENOMEM 52
#define IDS_JNI_EEXIST 53
#define IDS_JNI_EINVAL 54
#define IDS_JNI_OTHER 55
#define IDS_REASON_NO_MAIN_METHOD 56
#define IDS_REASON_MAIN_NOT_REACHED 57
#define IDS_OPTIONS_REFUSED 58
#define IDS_OPTIONS_OUTSIDE 59
#define IDS_OPTION_IN_FILE 60
#define IDS_OPTION_IN_VARIABLE 61
#define IDS_OPTIONS_ADVICE 62
#define IDS_OPTIONS_ADVICE_ONE_FILE 63
// The Java version this launcher is built for, and the crash report.
#define IDS_REASON_JAVA_TOO_OLD 64
#define IDS_REASON_JAVA_TOO_NEW 65
#define IDS_CRASH_REPORT 66

#endif
