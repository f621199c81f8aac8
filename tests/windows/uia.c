/* What a screen reader learns of Квадрелька's windows through UI Automation, read as a client through
   IUIAutomation. Run in the same Wine prefix and desktop as the program; prints JSON lines.
   `uia tree [IMAGE]`: per visible top-level window of the processes whose image is IMAGE (kvadrelka.exe
   unless told), its element and every element below it in tree order (name, control type, bounding
   rectangle in screen pixels [x, y, w, h], whether it has the keyboard focus), then the elements of its
   visible child windows, if any.
   `uia focus`: the element that has the keyboard focus.
   `uia watch`: says "ready" once it listens to focus changes, then prints the element of each change
   until its standard input closes.
   Every run ends itself after UIA_TIMEOUT seconds (20 unless told) with status 3: a provider that never
   answers must not hold up the caller. The MinGW headers this is built with lack the client interfaces,
   so the few methods used are declared here, by their places in the interfaces' tables. */
#define COBJMACROS
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "tools.h"

typedef struct Element Element;
typedef struct ElementArray ElementArray;
typedef struct Automation Automation;
typedef struct FocusHandler FocusHandler;

typedef void *Unused;

struct ElementVtbl {
    HRESULT(STDMETHODCALLTYPE *QueryInterface)(Element *, REFIID, void **);
    ULONG(STDMETHODCALLTYPE *AddRef)(Element *);
    ULONG(STDMETHODCALLTYPE *Release)(Element *);
    Unused SetFocus, GetRuntimeId, FindFirst;
    HRESULT(STDMETHODCALLTYPE *FindAll)(Element *, int scope, IUnknown *condition, ElementArray **found);
    Unused FindFirstBuildCache, FindAllBuildCache, BuildUpdatedCache;
    Unused GetCurrentPropertyValue; /* not implemented by Wine 10: the Ex form is */
    HRESULT(STDMETHODCALLTYPE *GetCurrentPropertyValueEx)(Element *, int property, BOOL ignore_default, VARIANT *value);
};
struct Element {
    const struct ElementVtbl *lpVtbl;
};

struct ElementArrayVtbl {
    HRESULT(STDMETHODCALLTYPE *QueryInterface)(ElementArray *, REFIID, void **);
    ULONG(STDMETHODCALLTYPE *AddRef)(ElementArray *);
    ULONG(STDMETHODCALLTYPE *Release)(ElementArray *);
    HRESULT(STDMETHODCALLTYPE *get_Length)(ElementArray *, int *length);
    HRESULT(STDMETHODCALLTYPE *GetElement)(ElementArray *, int index, Element **element);
};
struct ElementArray {
    const struct ElementArrayVtbl *lpVtbl;
};

struct AutomationVtbl {
    HRESULT(STDMETHODCALLTYPE *QueryInterface)(Automation *, REFIID, void **);
    ULONG(STDMETHODCALLTYPE *AddRef)(Automation *);
    ULONG(STDMETHODCALLTYPE *Release)(Automation *);
    Unused CompareElements, CompareRuntimeIds, GetRootElement;                     /* 3-5 */
    HRESULT(STDMETHODCALLTYPE *ElementFromHandle)(Automation *, HWND, Element **); /* 6 */
    Unused ElementFromPoint;                                                       /* 7 */
    HRESULT(STDMETHODCALLTYPE *GetFocusedElement)(Automation *, Element **);       /* 8 */
    Unused builds[4], CreateTreeWalker, walkers[3], conditions[3], CreateCacheRequest; /* 9-20 */
    HRESULT(STDMETHODCALLTYPE *CreateTrueCondition)(Automation *, IUnknown **);    /* 21 */
    Unused more_conditions[10], event_handlers[7];                                 /* 22-38 */
    HRESULT(STDMETHODCALLTYPE *AddFocusChangedEventHandler)(Automation *, IUnknown *cache, FocusHandler *); /* 39 */
    HRESULT(STDMETHODCALLTYPE *RemoveFocusChangedEventHandler)(Automation *, FocusHandler *);           /* 40 */
};
struct Automation {
    const struct AutomationVtbl *lpVtbl;
};

struct FocusHandlerVtbl {
    HRESULT(STDMETHODCALLTYPE *QueryInterface)(FocusHandler *, REFIID, void **);
    ULONG(STDMETHODCALLTYPE *AddRef)(FocusHandler *);
    ULONG(STDMETHODCALLTYPE *Release)(FocusHandler *);
    HRESULT(STDMETHODCALLTYPE *HandleFocusChangedEvent)(FocusHandler *, Element *sender);
};
struct FocusHandler {
    const struct FocusHandlerVtbl *lpVtbl;
};

static const CLSID CLSID_Automation = {0xff48dba4, 0x60ef, 0x4201, {0xaa, 0x87, 0x54, 0x10, 0x3e, 0xef, 0x59, 0x4e}};
static const IID IID_Automation = {0x30cbe57d, 0xd9d0, 0x452a, {0xab, 0x13, 0x7a, 0xc5, 0xac, 0x48, 0x25, 0xee}};
static const IID IID_FocusHandler = {0xc270f6b5, 0x5c69, 0x4290, {0x97, 0x45, 0x7a, 0x7f, 0x97, 0x16, 0x94, 0x68}};

enum { SCOPE_DESCENDANTS = 4 };
enum {
    PROPERTY_BOUNDING_RECTANGLE = 30001,
    PROPERTY_CONTROL_TYPE = 30003,
    PROPERTY_NAME = 30005,
    PROPERTY_HAS_KEYBOARD_FOCUS = 30008,
};

static const wchar_t *g_image = L"kvadrelka.exe";
static Automation *g_automation;
static CRITICAL_SECTION g_output;

static HRESULT property(Element *element, int id, VARIANT *value)
{
    return element->lpVtbl->GetCurrentPropertyValueEx(element, id, FALSE, value);
}

/* One element as a JSON object: its name, control type, rectangle and keyboard focus. */
static void put_element(Element *element)
{
    VARIANT value;
    VariantInit(&value);
    printf("{\"name\": ");
    if (SUCCEEDED(property(element, PROPERTY_NAME, &value)) && V_VT(&value) == VT_BSTR)
        put_json_string(V_BSTR(&value));
    else
        printf("null");
    VariantClear(&value);

    printf(", \"type\": ");
    if (SUCCEEDED(property(element, PROPERTY_CONTROL_TYPE, &value)) && V_VT(&value) == VT_I4)
        printf("%ld", (long)V_I4(&value));
    else
        printf("null");
    VariantClear(&value);

    printf(", \"rect\": ");
    double *box = NULL;
    if (SUCCEEDED(property(element, PROPERTY_BOUNDING_RECTANGLE, &value))
        && V_VT(&value) == (VT_ARRAY | VT_R8) && V_ARRAY(&value)->rgsabound[0].cElements == 4
        && SUCCEEDED(SafeArrayAccessData(V_ARRAY(&value), (void **)&box))) {
        printf("[%g, %g, %g, %g]", box[0], box[1], box[2], box[3]);
        SafeArrayUnaccessData(V_ARRAY(&value));
    } else {
        printf("null");
    }
    VariantClear(&value);

    printf(", \"focused\": ");
    if (SUCCEEDED(property(element, PROPERTY_HAS_KEYBOARD_FOCUS, &value))
        && V_VT(&value) == VT_BOOL)
        printf("%s", V_BOOL(&value) ? "true" : "false");
    else
        printf("null");
    VariantClear(&value);
    printf("}");
}

/* A window's element, then each element below it as one array. */
static BOOL CALLBACK put_window(HWND hwnd, LPARAM condition)
{
    DWORD pid = 0;
    if (!IsWindowVisible(hwnd) || !is_window_of(hwnd, g_image, &pid))
        return TRUE;
    Element *window = NULL;
    if (FAILED(g_automation->lpVtbl->ElementFromHandle(g_automation, hwnd, &window)) || !window) {
        printf("{\"hwnd\": %llu, \"error\": \"no element\"}\n", (unsigned long long)(UINT_PTR)hwnd);
        return TRUE;
    }
    printf("{\"hwnd\": %llu, \"window\": ", (unsigned long long)(UINT_PTR)hwnd);
    put_element(window);
    printf(", \"elements\": [");
    ElementArray *found = NULL;
    int count = 0;
    if (SUCCEEDED(window->lpVtbl->FindAll(window, SCOPE_DESCENDANTS, (IUnknown *)condition, &found)) && found)
        found->lpVtbl->get_Length(found, &count);
    for (int i = 0; i < count; ++i) {
        Element *element = NULL;
        if (FAILED(found->lpVtbl->GetElement(found, i, &element)) || !element)
            continue;
        printf("%s", i ? ", " : "");
        put_element(element);
        element->lpVtbl->Release(element);
    }
    /* Wine's tree of a plain Win32 window may stop at the window: its child windows' own elements. */
    printf("], \"child_windows\": [");
    int first = 1;
    for (HWND child = GetWindow(hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        Element *element = NULL;
        if (!IsWindowVisible(child) || FAILED(g_automation->lpVtbl->ElementFromHandle(g_automation, child, &element))
            || !element)
            continue;
        printf("%s", first ? "" : ", ");
        put_element(element);
        element->lpVtbl->Release(element);
        first = 0;
    }
    printf("]}\n");
    fflush(stdout);
    if (found)
        found->lpVtbl->Release(found);
    window->lpVtbl->Release(window);
    return TRUE;
}

/* ---- focus changes ----------------------------------------------------------------------------- */

static HRESULT STDMETHODCALLTYPE handler_query(FocusHandler *self, REFIID iid, void **out)
{
    if (IsEqualIID(iid, &IID_IUnknown) || IsEqualIID(iid, &IID_FocusHandler)) {
        *out = self;
        return S_OK;
    }
    *out = NULL;
    return E_NOINTERFACE;
}

static ULONG STDMETHODCALLTYPE handler_ref(FocusHandler *self)
{
    (void)self;
    return 1; /* static: lives as long as the process */
}

static HRESULT STDMETHODCALLTYPE handler_focus(FocusHandler *self, Element *sender)
{
    (void)self;
    EnterCriticalSection(&g_output);
    put_element(sender);
    printf("\n");
    fflush(stdout);
    LeaveCriticalSection(&g_output);
    return S_OK;
}

static const struct FocusHandlerVtbl handler_vtbl = {handler_query, handler_ref, handler_ref, handler_focus};
static FocusHandler g_handler = {&handler_vtbl};

/* ---- the run ----------------------------------------------------------------------------------- */

static DWORD WINAPI watchdog(void *seconds)
{
    Sleep((DWORD)(UINT_PTR)seconds * 1000);
    fprintf(stderr, "uia: no answer within %lu s\n", (unsigned long)(UINT_PTR)seconds);
    fflush(stdout);
    ExitProcess(3);
}

int wmain(int argc, wchar_t **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: uia tree [IMAGE] | focus | watch\n");
        return 2;
    }
    const char *limit = getenv("UIA_TIMEOUT");
    DWORD seconds = limit ? (DWORD)atoi(limit) : 20;
    const BOOL watch = wcscmp(argv[1], L"watch") == 0;
    if (!watch)
        CloseHandle(CreateThread(NULL, 0, watchdog, (void *)(UINT_PTR)seconds, 0, NULL));
    InitializeCriticalSection(&g_output);

    /* A multithreaded apartment: the handler is called on UI Automation's own threads. */
    HRESULT hr = CoInitializeEx(NULL, COINIT_MULTITHREADED);
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(&CLSID_Automation, NULL, CLSCTX_INPROC_SERVER, &IID_Automation, (void **)&g_automation);
    if (FAILED(hr) || !g_automation) {
        fprintf(stderr, "uia: no IUIAutomation (0x%08lx)\n", (unsigned long)hr);
        return 1;
    }

    int status = 0;
    if (wcscmp(argv[1], L"tree") == 0) {
        if (argc > 2)
            g_image = argv[2];
        IUnknown *all = NULL;
        if (FAILED(g_automation->lpVtbl->CreateTrueCondition(g_automation, &all))) {
            fprintf(stderr, "uia: no condition\n");
            return 1;
        }
        EnumWindows(put_window, (LPARAM)all);
        all->lpVtbl->Release(all);
    } else if (wcscmp(argv[1], L"focus") == 0) {
        Element *focused = NULL;
        if (SUCCEEDED(g_automation->lpVtbl->GetFocusedElement(g_automation, &focused)) && focused) {
            put_element(focused);
            printf("\n");
            focused->lpVtbl->Release(focused);
        } else {
            fprintf(stderr, "uia: no focused element\n");
            status = 1;
        }
    } else if (watch) {
        hr = g_automation->lpVtbl->AddFocusChangedEventHandler(g_automation, NULL, &g_handler);
        if (FAILED(hr)) {
            fprintf(stderr, "uia: no focus events (0x%08lx)\n", (unsigned long)hr);
            return 1;
        }
        EnterCriticalSection(&g_output);
        printf("ready\n");
        fflush(stdout);
        LeaveCriticalSection(&g_output);
        char line[64];
        while (fgets(line, sizeof line, stdin))
            ;
        /* Stopped listening, or the removal itself hangs: the watchdog ends the run either way. */
        CloseHandle(CreateThread(NULL, 0, watchdog, (void *)(UINT_PTR)seconds, 0, NULL));
        g_automation->lpVtbl->RemoveFocusChangedEventHandler(g_automation, &g_handler);
    } else {
        fprintf(stderr, "uia: unknown command\n");
        return 2;
    }
    fflush(stdout);
    /* Without the release and CoUninitialize: the process ends here, and Wine's UI Automation can wait on
       the provider's process in them. */
    ExitProcess(status);
}
