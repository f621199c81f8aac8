/* The system's floor: a window of Квадрелька's shape made straight with the Win32 API, no toolkit. */
#include <windows.h>

static const wchar_t *const PanelClass = L"KvadrelkaBenchPanel";

/* The board's panel: a raised bevel round the button face, as a dialog's panel is drawn. */
static LRESULT CALLBACK panel_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(hwnd, &paint);
        RECT area;
        GetClientRect(hwnd, &area);
        /* Only the bevel is drawn here; the face colour comes from the class background brush,
           which erases the client area before this paint. */
        DrawEdge(dc, &area, BDR_RAISEDINNER, BF_RECT);
        EndPaint(hwnd, &paint);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

enum { ExitButton = 100 };

static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    /* A button's command carries its control id in the low word of wparam, so only the Exit id
       closes the window and the other buttons' clicks are swallowed. */
    case WM_COMMAND:
        if (LOWORD(wparam) == ExitButton)
            DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
}

static void button(HWND parent, const wchar_t *caption, int x, int y, int width, int height, int id, HFONT font)
{
    const DWORD visible = id == 16 ? 0 : WS_VISIBLE; /* the sixteenth tile is the gap */
    HWND hwnd = CreateWindowExW(0, L"BUTTON", caption, WS_CHILD | visible | WS_TABSTOP | BS_PUSHBUTTON, x, y,
        width, height, parent, (HMENU)(INT_PTR)id, GetModuleHandleW(NULL), NULL);
    SendMessageW(hwnd, WM_SETFONT, (WPARAM)font, FALSE);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR command_line, int show)
{
    (void)previous;
    (void)command_line;
    WNDCLASSW panel_class = {0};
    panel_class.lpfnWndProc = panel_proc;
    panel_class.hInstance = instance;
    panel_class.hCursor = LoadCursorW(NULL, (LPCWSTR)IDC_ARROW);
    /* A system colour is given as its index plus one in place of a brush handle, so the panel
       erases to the button face colour. */
    panel_class.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    panel_class.lpszClassName = PanelClass;
    RegisterClassW(&panel_class);

    /* The main window's class copies the panel's instance, cursor and background, and changes only
       its procedure and name. */
    WNDCLASSW window_class = panel_class;
    window_class.lpfnWndProc = window_proc;
    window_class.lpszClassName = L"KvadrelkaBenchWindow";
    RegisterClassW(&window_class);

    /* The client area is 216 x 283; the frame round it is whatever the system's dialog frame takes. */
    const DWORD style = WS_CAPTION | WS_SYSMENU, ex_style = WS_EX_DLGMODALFRAME;
    RECT frame = {0, 0, 216, 283};
    /* The rectangle grows outward by the caption and dialog frame, so left and top go negative and
       right - left is the outer width the client needs. */
    AdjustWindowRectEx(&frame, style, FALSE, ex_style);
    HWND window = CreateWindowExW(ex_style, window_class.lpszClassName, L"Квадрелька", style, 319, 194,
        frame.right - frame.left, frame.bottom - frame.top, NULL, NULL, instance, NULL);

    /* The controls write in the system's message font, as a dialog's do. */
    NONCLIENTMETRICSW metrics = {0};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);

    HWND panel = CreateWindowExW(0, PanelClass, L"", WS_CHILD | WS_VISIBLE, 8, 8, 200, 200, window, NULL, instance, NULL);
    for (int n = 1; n <= 16; ++n) {
        wchar_t caption[4];
        wsprintfW(caption, L"%d", n);
        /* Each tile's control id is its number, 1 to 16, which is also how button() knows to hide
           the sixteenth. */
        button(panel, caption, 50 * ((n - 1) % 4), 50 * ((n - 1) / 4), 50, 50, n, font);
    }
    button(window, L"Новая игра", 8, 216, 97, 25, 101, font);
    button(window, L"О программе", 112, 216, 97, 25, 102, font);
    button(window, L"В ы х о д", 8, 248, 201, 25, ExitButton, font);

    ShowWindow(window, show);
    UpdateWindow(window);
    MSG message;
    /* The loop ends on WM_QUIT, where GetMessageW returns 0, and also on an error return of -1. */
    while (GetMessageW(&message, NULL, 0, 0) > 0) {
        /* IsDialogMessageW moves focus with Tab among the WS_TABSTOP buttons; a message it has
           handled must not be dispatched again. */
        if (!IsDialogMessageW(window, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    /* The font outlives the loop because every button was given it with WM_SETFONT and keeps using
       it until the window is destroyed. */
    DeleteObject(font);
    return 0;
}
