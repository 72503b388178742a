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

/* BrackmoorVC.exe: its string table. */
#define IDS_CRASH_PROMPT 2
#define IDS_MISSING_RUNTIME 3
#define IDS_NOT_RESUMED 4

#endif
