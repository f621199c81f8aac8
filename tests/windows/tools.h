/* What the Win32 tools share: whose a window is, and JSON strings on standard output. */
#pragma once

#include <windows.h>
#include <stdio.h>
#include <wchar.h>

/* A wide string as a JSON string, in UTF-8. */
static void put_json_string(const wchar_t *text)
{
    char utf8[1024];
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, NULL, NULL);
    if (n <= 0)
        utf8[0] = 0;
    putchar('"');
    for (const char *p = utf8; *p; ++p) {
        if (*p == '"' || *p == '\\')
            printf("\\%c", *p);
        else if ((unsigned char)*p < 0x20)
            printf("\\u%04x", *p);
        else
            putchar(*p);
    }
    putchar('"');
}

/* Whether a window belongs to a process started from the image of this file name; its process in *pid. */
static BOOL is_window_of(HWND hwnd, const wchar_t *image, DWORD *pid)
{
    GetWindowThreadProcessId(hwnd, pid);
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, *pid);
    if (!process)
        return FALSE;
    wchar_t path[MAX_PATH];
    DWORD size = MAX_PATH;
    BOOL ours = FALSE;
    if (QueryFullProcessImageNameW(process, 0, path, &size)) {
        const wchar_t *name = wcsrchr(path, L'\\');
        ours = _wcsicmp(name ? name + 1 : path, image) == 0;
    }
    CloseHandle(process);
    return ours;
}
