// Where setup.cpp records its failures, read from the source tree the
// programs were built from (BRACKMOOR_SOURCE_DIR): the line that a report
// or a record must name.
#pragma once

#include <fstream>
#include <string>

#include "programs.h"

// Line in setup.cpp of the first recording call (RECORD or RECORD_HINT)
// after the first line that holds `marker`; -1 when there is none.
inline int recording_line_after(const char* marker)
{
    std::ifstream file(utf8_of(linux_path_in_wine(wide_of(BRACKMOOR_SOURCE_DIR "/setup/setup.cpp"))));
    std::string row;
    bool seen = false;
    for (int line = 1; std::getline(file, row); ++line) {
        if (!seen && row.find(marker) != std::string::npos)
            seen = true;
        else if (seen && (row.find("RECORD(") != std::string::npos || row.find("RECORD_HINT(") != std::string::npos))
            return line;
    }
    return -1;
}
