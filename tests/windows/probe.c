/* What Windows itself knows of Квадрелька's windows: one JSON object per top-level window of the
   processes whose image is the given file name (kvadrelka.exe unless told), and the system's notion of
   the foreground window. Run in the same Wine prefix and desktop as the program.
   `probe --wait TITLE` instead says "ready", then returns once a visible window of that title exists;
   `probe --hold` keeps Wine's desktop open until it is killed (Wine closes an unused desktop, and opening
   it again costs seconds); `probe --box` is another program's dialog: a system-modal message box in the
   screen's top left corner that takes the foreground until it is answered. */
#include <windows.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

static const wchar_t *g_image = L"kvadrelka.exe";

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

static BOOL is_ours(HWND hwnd, DWORD *pid)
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
        ours = _wcsicmp(name ? name + 1 : path, g_image) == 0;
    }
    CloseHandle(process);
    return ours;
}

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
    if (!is_ours(hwnd, &pid))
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

int wmain(int argc, wchar_t **argv)
{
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
