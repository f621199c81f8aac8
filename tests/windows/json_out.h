/* What the Win32 tools print: a wide string as a JSON string, in UTF-8, on standard output. */
#pragma once

#include <windows.h>
#include <stdio.h>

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
