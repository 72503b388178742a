// make-transform: writes a Windows Installer transform that sets one
// property of a package to another value, with the system's msi.dll:
// the package is copied, the copy changed, and the transform generated
// from the two, with its summary information.
//
//   make-transform PACKAGE.msi OUT.mst PROPERTY VALUE
//
// Exit code 0 once OUT.mst is written, 1 with a line on standard error.
#include <windows.h>
#include <msi.h>
#include <msiquery.h>

#include <cstdio>
#include <string>

namespace {

// The open modes are pointer constants of the TCHAR kind.
LPCWSTR open_mode(LPCTSTR mode)
{
    return reinterpret_cast<LPCWSTR>(mode);
}

struct Database {
    MSIHANDLE handle = 0;
    ~Database()
    {
        if (handle != 0)
            MsiCloseHandle(handle);
    }
};

int fail(const char* step, UINT code)
{
    fprintf(stderr, "make-transform: %s failed: %u\n", step, code);
    return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: make-transform PACKAGE.msi OUT.mst PROPERTY VALUE\n");
        return 1;
    }
    std::wstring changed_path = std::wstring(argv[2]) + L".changed.msi";
    if (!CopyFileW(argv[1], changed_path.c_str(), FALSE))
        return fail("copying the package", GetLastError());
    int result = 0;
    {
        Database base, changed;
        UINT code = MsiOpenDatabaseW(argv[1], open_mode(MSIDBOPEN_READONLY), &base.handle);
        if (code != ERROR_SUCCESS)
            result = fail("opening the package", code);
        if (result == 0 && (code = MsiOpenDatabaseW(changed_path.c_str(), open_mode(MSIDBOPEN_TRANSACT), &changed.handle)) != 0)
            result = fail("opening the copy", code);
        std::wstring query = L"UPDATE `Property` SET `Value` = '" + std::wstring(argv[4]) + L"' WHERE `Property` = '" +
                             argv[3] + L"'";
        Database view;
        if (result == 0 && (code = MsiDatabaseOpenViewW(changed.handle, query.c_str(), &view.handle)) != 0)
            result = fail("preparing the change", code);
        if (result == 0 && (code = MsiViewExecute(view.handle, 0)) != 0)
            result = fail("changing the property", code);
        if (result == 0 && (code = MsiDatabaseCommit(changed.handle)) != 0)
            result = fail("committing the change", code);
        if (result == 0 && (code = MsiDatabaseGenerateTransformW(changed.handle, base.handle, argv[2], 0, 0)) != 0)
            result = fail("generating the transform", code);
        if (result == 0 && (code = MsiCreateTransformSummaryInfoW(changed.handle, base.handle, argv[2], 0, 0)) != 0)
            result = fail("writing its summary information", code);
    }
    DeleteFileW(changed_path.c_str());
    return result;
}
