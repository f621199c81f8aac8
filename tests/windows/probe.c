/* What Windows itself knows of Квадрелька's windows: one JSON object per top-level window of the
   processes whose image is the given file name (kvadrelka.exe unless told), and the system's notion of
   the foreground window. Run in the same Wine prefix and desktop as the program.
   `probe --wait TITLE` instead says "ready", then returns once a visible window of that title exists;
   `probe --hold` keeps Wine's desktop open until it is killed (Wine closes an unused desktop, and opening
   it again costs seconds); `probe --box` is another program's dialog: a system-modal message box in the
   screen's top left corner that takes the foreground until it is answered.
   `probe --resources [IMAGE|PID]` says, per process of that image (or of that process id), what it holds:
   its working set, its windows (top-level, child and message-only) and its live entries in the GDI handle
   table; `probe --make` is a process whose objects the test sets:
   it says "ready PID", then "make N" makes N windows and N GDI objects and takes N times 64 KiB of memory,
   "free" gives them back. */
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>
#include <winternl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "tools.h"

static const wchar_t *g_image = L"kvadrelka.exe";

static void put_rect(const char *key, RECT r)
{
    printf(", \"%s\": [%ld, %ld, %ld, %ld]", key, r.left, r.top, r.right - r.left, r.bottom - r.top);
}

static BOOL CALLBACK put_child(HWND child, LPARAM first)
{
    wchar_t text[512], cls[128];
    GetWindowTextW(child, text, 512);
    GetClassNameW(child, cls, 128);
    RECT r;
    GetWindowRect(child, &r);
    printf("%s{\"class\": ", *(int *)first ? "" : ", ");
    put_json_string(cls);
    printf(", \"text\": ");
    put_json_string(text);
    put_rect("rect", r);
    printf(", \"visible\": %s, \"enabled\": %s}", IsWindowVisible(child) ? "true" : "false",
        IsWindowEnabled(child) ? "true" : "false");
    *(int *)first = 0;
    return TRUE;
}

static BOOL CALLBACK put_window(HWND hwnd, LPARAM unused)
{
    (void)unused;
    DWORD pid;
    if (!is_window_of(hwnd, g_image, &pid))
        return TRUE;
    wchar_t title[512], cls[256];
    GetWindowTextW(hwnd, title, 512);
    GetClassNameW(hwnd, cls, 256);
    RECT window, client;
    GetWindowRect(hwnd, &window);
    GetClientRect(hwnd, &client);
    POINT origin = {0, 0};
    ClientToScreen(hwnd, &origin);
    OffsetRect(&client, origin.x, origin.y);

    HMENU menu = GetSystemMenu(hwnd, FALSE);
    printf("{\"hwnd\": %llu, \"pid\": %lu, \"title\": ", (unsigned long long)(UINT_PTR)hwnd, pid);
    put_json_string(title);
    printf(", \"class\": ");
    put_json_string(cls);
    put_rect("rect", window);
    put_rect("client", client);
    printf(", \"style\": %lu, \"exstyle\": %lu", (unsigned long)GetWindowLongPtrW(hwnd, GWL_STYLE),
        (unsigned long)GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
    printf(", \"owner\": %llu", (unsigned long long)(UINT_PTR)GetWindow(hwnd, GW_OWNER));
    printf(", \"visible\": %s, \"enabled\": %s, \"iconic\": %s", IsWindowVisible(hwnd) ? "true" : "false",
        IsWindowEnabled(hwnd) ? "true" : "false", IsIconic(hwnd) ? "true" : "false");
    DWORD_PTR small_icon = 0, big_icon = 0;
    SendMessageTimeoutW(hwnd, WM_GETICON, ICON_SMALL, 0, SMTO_ABORTIFHUNG, 500, &small_icon);
    SendMessageTimeoutW(hwnd, WM_GETICON, ICON_BIG, 0, SMTO_ABORTIFHUNG, 500, &big_icon);
    printf(", \"icon_small\": %llu, \"icon_big\": %llu, \"class_icon\": %llu", (unsigned long long)small_icon,
        (unsigned long long)big_icon, (unsigned long long)GetClassLongPtrW(hwnd, GCLP_HICON));
    printf(", \"system_menu\": [");
    int items = menu ? GetMenuItemCount(menu) : 0;
    for (int i = 0, first = 1; i < items; ++i) {
        wchar_t item[128];
        UINT id = GetMenuItemID(menu, i);
        if (id == 0 || GetMenuStringW(menu, i, item, 128, MF_BYPOSITION) <= 0)
            continue; /* separators */
        MENUITEMINFOW info;
        memset(&info, 0, sizeof info);
        info.cbSize = sizeof info;
        info.fMask = MIIM_STATE;
        GetMenuItemInfoW(menu, i, TRUE, &info);
        printf("%s{\"id\": %u, \"enabled\": %s}", first ? "" : ", ", id,
            (info.fState & MFS_DISABLED) ? "false" : "true");
        first = 0;
    }
    printf("], \"children\": [");
    int first = 1;
    EnumChildWindows(hwnd, put_child, (LPARAM)&first);
    printf("]}\n");
    return TRUE;
}

static BOOL CALLBACK find_visible(HWND hwnd, LPARAM title)
{
    wchar_t text[512];
    if (IsWindowVisible(hwnd) && GetWindowTextW(hwnd, text, 512) && wcscmp(text, (const wchar_t *)title) == 0)
        return FALSE;
    return TRUE;
}

/* Puts the box in the screen's top left corner, clear of the program's windows. */
static LRESULT CALLBACK box_to_corner(int code, WPARAM wparam, LPARAM lparam)
{
    const CWPRETSTRUCT *call = (const CWPRETSTRUCT *)lparam;
    if (code == HC_ACTION && call->message == WM_INITDIALOG) /* the box has placed itself: place it anew */
        SetWindowPos(call->hwnd, NULL, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return CallNextHookEx(NULL, code, wparam, lparam);
}

/* ---- what a process holds ---------------------------------------------------------------------- */

struct window_count {
    DWORD pid;
    int windows;
};

static BOOL CALLBACK count_child(HWND hwnd, LPARAM data)
{
    (void)hwnd;
    ++((struct window_count *)data)->windows;
    return TRUE;
}

static void count_window(HWND hwnd, struct window_count *count)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid != count->pid)
        return;
    ++count->windows;
    EnumChildWindows(hwnd, count_child, (LPARAM)count); /* every descendant, not only the direct children */
}

static BOOL CALLBACK count_top_level(HWND hwnd, LPARAM data)
{
    count_window(hwnd, (struct window_count *)data);
    return TRUE;
}

/* The GDI handle table that Windows maps into each process, found through its process environment block:
   64 Ki entries of 24 bytes, an entry in use when its type byte (at offset 14) is not 0. Wine keeps the
   table per process, where GetGuiResources, which would count it, is not implemented. */
#define GDI_HANDLE_COUNT 0x10000
#define GDI_ENTRY_SIZE 24
#define GDI_ENTRY_TYPE 14
#define PEB_GDI_SHARED_HANDLE_TABLE 0xF8

static int count_gdi_objects(HANDLE process)
{
    PROCESS_BASIC_INFORMATION basic;
    ULONG size = 0;
    if (NtQueryInformationProcess(process, ProcessBasicInformation, &basic, sizeof basic, &size) != 0)
        return -1;
    UINT64 table = 0;
    SIZE_T read = 0;
    if (!ReadProcessMemory(process, (const char *)basic.PebBaseAddress + PEB_GDI_SHARED_HANDLE_TABLE, &table,
            sizeof table, &read) || !table)
        return -1;
    unsigned char *entries = malloc((size_t)GDI_HANDLE_COUNT * GDI_ENTRY_SIZE);
    if (!entries)
        return -1;
    int live = -1;
    if (ReadProcessMemory(process, (const void *)(UINT_PTR)table, entries, (SIZE_T)GDI_HANDLE_COUNT * GDI_ENTRY_SIZE,
            &read) && read == (SIZE_T)GDI_HANDLE_COUNT * GDI_ENTRY_SIZE) {
        live = 0;
        for (int i = 0; i < GDI_HANDLE_COUNT; ++i)
            live += entries[i * GDI_ENTRY_SIZE + GDI_ENTRY_TYPE] != 0;
    }
    free(entries);
    return live;
}

static void put_resources(DWORD pid)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    if (!process)
        return;
    /* The memory first: reading the handle table below must not count towards it. */
    PROCESS_MEMORY_COUNTERS memory;
    memset(&memory, 0, sizeof memory);
    GetProcessMemoryInfo(process, &memory, sizeof memory);

    struct window_count windows = {pid, 0};
    EnumWindows(count_top_level, (LPARAM)&windows);
    struct window_count message_windows = {pid, 0};
    for (HWND hwnd = NULL; (hwnd = FindWindowExW(HWND_MESSAGE, hwnd, NULL, NULL));)
        count_window(hwnd, &message_windows);

    printf("{\"pid\": %lu, \"working_set\": %llu, \"peak_working_set\": %llu, \"windows\": %d, "
           "\"message_windows\": %d, \"gdi\": %d}\n",
        pid, (unsigned long long)memory.WorkingSetSize, (unsigned long long)memory.PeakWorkingSetSize, windows.windows,
        message_windows.windows, count_gdi_objects(process));
    CloseHandle(process);
}

static int resources(const wchar_t *which)
{
    wchar_t *end = NULL;
    const unsigned long pid = wcstoul(which, &end, 10);
    if (end && *end == 0 && end != which) {
        put_resources(pid);
        return 0;
    }
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        if (_wcsicmp(entry.szExeFile, which) == 0)
            put_resources(entry.th32ProcessID);
    CloseHandle(snapshot);
    return 0;
}

/* Objects made and freed on command, so that a test can see the counts above move. */
static int make_objects(void)
{
    enum { MOST = 1000 };
    static HWND windows[MOST];
    static HBRUSH brushes[MOST];
    static char *blocks[MOST];
    int made = 0;
    char line[64];
    printf("ready %lu\n", GetCurrentProcessId());
    fflush(stdout);
    while (fgets(line, sizeof line, stdin)) {
        int n = 0;
        if (sscanf(line, "make %d", &n) == 1) {
            for (int i = 0; i < n && made < MOST; ++i, ++made) {
                windows[made] = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
                brushes[made] = CreateSolidBrush(RGB(made % 256, 0, 0));
                blocks[made] = VirtualAlloc(NULL, 64 << 10, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
                if (blocks[made])
                    memset(blocks[made], 1, 64 << 10); /* touched, so that it is in the working set */
            }
            puts("made");
        } else if (strncmp(line, "free", 4) == 0) {
            for (; made > 0; --made) {
                DestroyWindow(windows[made - 1]);
                DeleteObject(brushes[made - 1]);
                if (blocks[made - 1])
                    VirtualFree(blocks[made - 1], 0, MEM_RELEASE);
            }
            puts("freed");
        }
        fflush(stdout);
    }
    return 0;
}

int wmain(int argc, wchar_t **argv)
{
    if (argc > 1 && wcscmp(argv[1], L"--resources") == 0)
        return resources(argc > 2 ? argv[2] : g_image);
    if (argc > 1 && wcscmp(argv[1], L"--make") == 0)
        return make_objects();
    if (argc > 2 && wcscmp(argv[1], L"--wait") == 0) {
        puts("ready");
        fflush(stdout);
        for (int i = 0; i < 6000; ++i) {
            if (!EnumWindows(find_visible, (LPARAM)argv[2]))
                return 0;
            Sleep(5);
        }
        return 1;
    }
    if (argc > 1 && wcscmp(argv[1], L"--box") == 0) {
        SetWindowsHookExW(WH_CALLWNDPROCRET, box_to_corner, NULL, GetCurrentThreadId());
        MessageBoxW(NULL, L"Проверка", L"probe", MB_OK | MB_SYSTEMMODAL | MB_SETFOREGROUND);
        return 0;
    }
    if (argc > 1 && wcscmp(argv[1], L"--hold") == 0) {
        CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, NULL, NULL, NULL, NULL);
        Sleep(INFINITE);
        return 0;
    }
    if (argc > 1)
        g_image = argv[1];
    EnumWindows(put_window, 0);
    GUITHREADINFO gui;
    memset(&gui, 0, sizeof gui);
    gui.cbSize = sizeof gui;
    HWND foreground = GetForegroundWindow();
    GetGUIThreadInfo(GetWindowThreadProcessId(foreground, NULL), &gui);
    printf("{\"foreground\": %llu, \"active\": %llu, \"focus\": %llu}\n", (unsigned long long)(UINT_PTR)foreground,
        (unsigned long long)(UINT_PTR)gui.hwndActive, (unsigned long long)(UINT_PTR)gui.hwndFocus);
    return 0;
}
