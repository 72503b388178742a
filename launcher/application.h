// What the launcher knows of the Java application it starts: its files
// relative to the launcher's directory, its main class, the properties it
// is given and its lock file. The application itself lies outside.
// Portable: constants only, no Win32.
#pragma once

// The main class, dotted; the in-process start looks it up with slashes.
constexpr char kMainClass[] = "quillmere.launcher.Quillmere";

// Class path entries, joined by ';'.
constexpr const char* kClassPath[] = {"lib\\felix.jar", "qm-bundles\\qm-launcher.jar", "qm-bundles\\util.jar", "lib"};

// Where native libraries lie, resolved against the working directory.
constexpr char kNativeDirectory[] = "native";

// The application's display name: the insert "%1" of the messages, its
// home directory's name and the lock file's folder.
#define BRACKMOOR_DISPLAY_NAME "Brackmoor VC"
constexpr char kDisplayName[] = BRACKMOOR_DISPLAY_NAME;
constexpr char kHomeDirectoryName[] = BRACKMOOR_DISPLAY_NAME;

// The lock file, under the folder named by LOCALAPPDATA.
constexpr char kLockFileSuffix[] = "\\" BRACKMOOR_DISPLAY_NAME "\\.lock";

// The system properties the launcher sets itself, the six of its option
// list (jvm_options.cpp), which options files may not set
// (options_file_text.cpp). First the class path, kClassPath joined; then
// the five below, in this order.
constexpr char kClassPathProperty[] = "java.class.path";
struct LauncherProperty {
    const char* name;
    const char* value;  // null: the native directory, as a full path when it fits
};
constexpr LauncherProperty kLauncherProperties[] = {
    {"felix.config.properties", "file:./lib/felix.client.run.properties"},
    {"java.util.logging.config.file", "lib/logging.properties"},
    {"java.library.path", nullptr},
    {"jna.library.path", nullptr},
    {"quillmere.QM_HOME_DIR_NAME", kHomeDirectoryName},
};
