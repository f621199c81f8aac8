/* The bench's timer on Windows: starts programs in turn and times each to its first window on the screen. */
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

enum { MaxPrograms = 8, TimeoutMs = 20000, SettleMs = 300 };

static LARGE_INTEGER frequency;
static int under_wine;

static double now_ms(void)
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart * 1e3 / frequency.QuadPart;
}

static double filetime_ms(FILETIME time)
{
    ULARGE_INTEGER value;
    value.LowPart = time.dwLowDateTime;
    value.HighPart = time.dwHighDateTime;
    return value.QuadPart / 1e4; /* 100 ns units */
}

typedef struct {
    DWORD pid;
    HWND window;
    RECT frame, client;
    double seen; /* ms, when the search found it */
} Search;

/* A window counts once it is a visible top-level window of the process with a non-empty rectangle: a
 * program may first show a visible window of no size (the game does), which must not count. */
static BOOL CALLBACK look(HWND hwnd, LPARAM data)
{
    Search *search = (Search *)data;
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid != search->pid || !IsWindowVisible(hwnd))
        return TRUE;
    RECT frame;
    if (!GetWindowRect(hwnd, &frame) || IsRectEmpty(&frame))
        return TRUE;
    search->seen = now_ms();
    search->window = hwnd;
    search->frame = frame;
    GetClientRect(hwnd, &search->client);
    return FALSE;
}

/* Processor time of the whole process so far, user and kernel, in ms. Wine answers GetProcessTimes
 * about another process with the caller's own times; it does answer GetThreadTimes about any thread
 * (from the kernel's figures for that thread, in 10 ms ticks), so under Wine the live threads are summed. */
static double processor_ms(const PROCESS_INFORMATION *process)
{
    FILETIME created, ended, kernel, user;
    if (!under_wine)
        return GetProcessTimes(process->hProcess, &created, &ended, &kernel, &user)
            ? filetime_ms(kernel) + filetime_ms(user) : -1;
    double total = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry;
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != process->dwProcessId)
            continue;
        HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID);
        if (thread && GetThreadTimes(thread, &created, &ended, &kernel, &user))
            total += filetime_ms(kernel) + filetime_ms(user);
        if (thread)
            CloseHandle(thread);
    }
    CloseHandle(snapshot);
    return total;
}

typedef LONG(NTAPI *SuspendProcess)(HANDLE);
static SuspendProcess suspend_process;

/* Messages to our own window are answered, so that no program's broadcast waits on us. */
static void pump(void)
{
    MSG message;
    while (PeekMessageW(&message, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

static void end_process(PROCESS_INFORMATION *process)
{
    TerminateProcess(process->hProcess, 0);
    WaitForSingleObject(process->hProcess, 10000);
    CloseHandle(process->hThread);
    CloseHandle(process->hProcess);
}

/* Starts the program, waits for its window, reads what it has used by then, and ends it. */
static int start(const wchar_t *label, const wchar_t *program, int run)
{
    wchar_t folder[MAX_PATH], command[MAX_PATH + 2];
    wcsncpy(folder, program, MAX_PATH - 1);
    folder[MAX_PATH - 1] = 0;
    wchar_t *slash = wcsrchr(folder, L'\\');
    if (slash)
        *slash = 0;
    swprintf(command, MAX_PATH + 2, L"\"%ls\"", program);

    STARTUPINFOW startup = {0};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {0};
    const double started = now_ms();
    if (!CreateProcessW(program, command, NULL, NULL, FALSE, 0, NULL, slash ? folder : NULL, &startup, &process)) {
        fwprintf(stderr, L"winbench: cannot start %ls (error %lu)\n", program, GetLastError());
        return 0;
    }

    /* The program's first thread makes its windows (Qt's and a plain Win32 program's alike), and that
     * thread's windows are quick to list: they are looked through every millisecond or two, all the
     * process's windows every 16th time, in case some other thread shows one. */
    Search search = {process.dwProcessId, NULL, {0}, {0}, 0};
    int exited = 0;
    for (int poll = 1; !search.window; ++poll) {
        if (MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, 1, QS_ALLINPUT) == WAIT_OBJECT_0) {
            exited = 1;
            break;
        }
        pump();
        if (poll % 16)
            EnumThreadWindows(process.dwThreadId, look, (LPARAM)&search);
        else
            EnumWindows(look, (LPARAM)&search);
        if (!search.window && now_ms() - started > TimeoutMs)
            break;
    }
    if (!search.window) {
        fwprintf(stderr, exited ? L"winbench: %ls ended before it showed a window\n"
                                : L"winbench: %ls showed no window within %d s\n",
            program, TimeoutMs / 1000);
        end_process(&process);
        return 0;
    }

    /* Stopped where it is, so that what it has used is read as of that moment however long the reading takes. */
    if (suspend_process)
        suspend_process(process.hProcess);
    const double cpu_ms = processor_ms(&process);
    PROCESS_MEMORY_COUNTERS memory = {0};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(process.hProcess, &memory, sizeof memory);
    end_process(&process);

    if (run > 0) {
        wprintf(L"%ls run=%d map_ms=%.1f cpu_map_ms=%.1f peak_ws_kib=%llu frame=%ldx%ld client=%ldx%ld\n",
            label, run, search.seen - started, cpu_ms, (unsigned long long)memory.PeakWorkingSetSize / 1024,
            search.frame.right - search.frame.left, search.frame.bottom - search.frame.top,
            search.client.right - search.client.left, search.client.bottom - search.client.top);
        fflush(stdout);
    }
    /* The desktop redraws where the window was, and the taskbar loses its button: let that pass. */
    for (const double until = now_ms() + SettleMs; now_ms() < until;) {
        MsgWaitForMultipleObjects(0, NULL, FALSE, 10, QS_ALLINPUT);
        pump();
    }
    return 1;
}

int wmain(int argc, wchar_t **argv)
{
    const int runs = argc > 1 ? _wtoi(argv[1]) : 0;
    const int count = (argc - 2) / 2;
    if (runs < 1 || argc < 4 || (argc - 2) % 2 || count > MaxPrograms) {
        fwprintf(stderr, L"usage: winbench RUNS LABEL PROGRAM [LABEL PROGRAM...]\n");
        return 2;
    }
    const wchar_t *labels[MaxPrograms], *programs[MaxPrograms];
    for (int i = 0; i < count; ++i) {
        labels[i] = argv[2 + 2 * i];
        programs[i] = argv[3 + 2 * i];
    }
    QueryPerformanceFrequency(&frequency);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    under_wine = GetProcAddress(ntdll, "wine_get_version") != NULL;
    suspend_process = (SuspendProcess)(void *)GetProcAddress(ntdll, "NtSuspendProcess");
    timeBeginPeriod(1);
    /* A window of our own, never shown, keeps Wine's desktop open between the programs. */
    CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, NULL, NULL, NULL, NULL);

    for (int i = 0; i < count; ++i)
        if (!start(labels[i], programs[i], 0))
            return 1;
    /* Every other run goes the other way round, so that no program always follows the same one. */
    for (int run = 1; run <= runs; ++run) {
        for (int k = 0; k < count; ++k) {
            const int i = run % 2 ? k : count - 1 - k;
            if (!start(labels[i], programs[i], run))
                return 1;
        }
    }
    timeEndPeriod(1);
    return 0;
}
