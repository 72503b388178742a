// Parts of a path as the programs name them. Portable: no Win32 inside.
#pragma once

// What follows the last separator ('\\' or '/') of `path`: the file name,
// empty after a final separator, the whole text when there is none.
inline const char* file_name_part(const char* path)
{
    const char* name = path;
    for (const char* c = path; *c != '\0'; ++c)
        if (*c == '\\' || *c == '/')
            name = c + 1;
    return name;
}
