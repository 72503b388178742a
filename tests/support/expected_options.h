// The six JVM options the application must receive, in order, with
// `native` as the native directory.
#pragma once

#include <string>
#include <vector>

inline std::vector<std::string> expected_jvm_options(const std::string& native)
{
    return {
        "-Djava.class.path=lib\\felix.jar;qm-bundles\\qm-launcher.jar;qm-bundles\\util.jar;lib",
        "-Dfelix.config.properties=file:./lib/felix.client.run.properties",
        "-Djava.util.logging.config.file=lib/logging.properties",
        "-Djava.library.path=" + native,
        "-Djna.library.path=" + native,
        "-Dquillmere.QM_HOME_DIR_NAME=Brackmoor VC",
    };
}
