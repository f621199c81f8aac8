/* The bench's eye on the X server: times a program's start-up and its drops by what the server reports. */
#define _GNU_SOURCE
#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <dirent.h>
#include <errno.h>
#include <math.h>
#include <poll.h>
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static xcb_connection_t *conn;
static xcb_screen_t *screen;
static uint8_t damage_base;  /* first event code of DAMAGE */
static uint8_t xinput_major; /* opcode that XI2 generic events carry */

/* Time of an event is when this process takes it off the connection: the watcher has nothing
 * else to do while it waits (and bench/run puts it above the programs' priority), so that is
 * within microseconds of the server sending it. The server's own timestamps only count
 * milliseconds; they are kept as a cross-check. */
static double now_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static pid_t program_pid; /* the program under watch, ended with the watcher if the watcher gives up */

static void die(const char *format, ...)
{
    if (program_pid > 0) {
        kill(program_pid, SIGKILL);
        waitpid(program_pid, NULL, 0);
    }
    va_list args;
    va_start(args, format);
    fputs("xbench: ", stderr);
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
    va_end(args);
    exit(2);
}

static xcb_generic_event_t *next_event(double deadline)
{
    for (;;) {
        xcb_generic_event_t *event = xcb_poll_for_event(conn);
        if (event)
            return event;
        if (xcb_connection_has_error(conn))
            die("lost the X connection");
        const double left = deadline - now_ms();
        if (left <= 0)
            return NULL;
        struct pollfd fd = {xcb_get_file_descriptor(conn), POLLIN, 0};
        poll(&fd, 1, (int)ceil(left));
    }
}

static void sync_server(void)
{
    free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), NULL));
}

static xcb_atom_t atom(const char *name)
{
    xcb_intern_atom_reply_t *reply
        = xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, (uint16_t)strlen(name), name), NULL);
    xcb_atom_t result = reply ? reply->atom : XCB_NONE;
    free(reply);
    return result;
}

static void connect_display(void)
{
    int screen_number = 0;
    conn = xcb_connect(NULL, &screen_number);
    if (xcb_connection_has_error(conn))
        die("cannot open the display");
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    for (int i = 0; i < screen_number; ++i)
        xcb_screen_next(&it);
    screen = it.data;

    const xcb_query_extension_reply_t *damage = xcb_get_extension_data(conn, &xcb_damage_id);
    if (!damage || !damage->present)
        die("the X server has no DAMAGE");
    damage_base = damage->first_event;
    free(xcb_damage_query_version_reply(conn, xcb_damage_query_version(conn, 1, 1), NULL));

    const xcb_query_extension_reply_t *input = xcb_get_extension_data(conn, &xcb_input_id);
    if (!input || !input->present)
        die("the X server has no XInputExtension");
    xinput_major = input->major_opcode;
    free(xcb_input_xi_query_version_reply(conn, xcb_input_xi_query_version(conn, 2, 2), NULL));

    /* Top-level windows are children of the root: creation and mapping show up here.
     * Raw button events reach the root whoever holds a grab, so the release of a drag is seen too. */
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(conn, screen->root, XCB_CW_EVENT_MASK, &mask);
    struct {
        xcb_input_event_mask_t head;
        uint32_t bits;
    } raw = {{XCB_INPUT_DEVICE_ALL_MASTER, 1},
             XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE};
    xcb_input_xi_select_events(conn, screen->root, 1, &raw.head);
    sync_server();
}

/* ---- the program under watch ---- */

/* Processor time the process has had so far, all its threads, in ms: the first field of each
 * thread's schedstat counts nanoseconds on a CPU. Unlike the clock it does not grow while the
 * process waits for a CPU that other work on the machine holds. */
static double cpu_so_far(pid_t pid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/task", (int)pid);
    DIR *tasks = opendir(path);
    if (!tasks)
        return -1;
    double total = 0;
    struct dirent *task;
    while ((task = readdir(tasks))) {
        if (task->d_name[0] == '.')
            continue;
        char file[300];
        snprintf(file, sizeof file, "/proc/%d/task/%s/schedstat", (int)pid, task->d_name);
        FILE *stat = fopen(file, "r");
        unsigned long long ns = 0;
        if (stat) {
            if (fscanf(stat, "%llu", &ns) != 1)
                ns = 0;
            fclose(stat);
        }
        total += ns / 1e6;
    }
    closedir(tasks);
    return total;
}

typedef struct {
    pid_t pid;
    xcb_window_t window; /* its first mapped top-level window */
    int width, height;
    double spawned, mapped, painted, settled; /* ms, monotonic */
    double cpu_at_map, cpu_at_paint;          /* ms of processor time by then */
    long damage_events;
    int stable; /* some full paint showed the settled picture */
    int drafts; /* full paints before it that showed something else */
} Program;

#define MAX_WINDOWS 64
static xcb_window_t watched[MAX_WINDOWS];
static int watched_count;

static void watch_window(xcb_window_t window)
{
    if (watched_count == MAX_WINDOWS)
        return;
    watched[watched_count++] = window;
    /* Errors (an input-only window, one already gone) come back as events and are ignored. */
    xcb_damage_create(conn, xcb_generate_id(conn), window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    xcb_flush(conn);
}

/* XBENCH_CHILD_NICE puts what the watcher starts below the watcher itself, so that the watcher
 * takes each event off the connection as it comes, even while the program is busy. */
static pid_t spawn(char *const argv[])
{
    const char *child_nice = getenv("XBENCH_CHILD_NICE");
    const pid_t pid = fork();
    if (pid < 0)
        die("cannot fork: %s", strerror(errno));
    if (pid == 0) {
        if (child_nice)
            setpriority(PRIO_PROCESS, 0, atoi(child_nice));
        execvp(argv[0], argv);
        fprintf(stderr, "xbench: cannot start %s: %s\n", argv[0], strerror(errno));
        _exit(127);
    }
    return pid;
}

/* A rectangle set, kept as a pixel mask: the windows are small and so are the cells. */
typedef struct {
    int x, y, width, height;
    unsigned char *cells;
    long covered;
} Coverage;

static void coverage_init(Coverage *coverage, int x, int y, int width, int height)
{
    coverage->x = x;
    coverage->y = y;
    coverage->width = width;
    coverage->height = height;
    coverage->cells = calloc((size_t)width * height, 1);
    coverage->covered = 0;
}

static int coverage_add(Coverage *coverage, xcb_rectangle_t area)
{
    const int x0 = area.x > coverage->x ? area.x : coverage->x;
    const int y0 = area.y > coverage->y ? area.y : coverage->y;
    const int x1 = (area.x + area.width < coverage->x + coverage->width) ? area.x + area.width : coverage->x + coverage->width;
    const int y1 = (area.y + area.height < coverage->y + coverage->height) ? area.y + area.height : coverage->y + coverage->height;
    for (int y = y0; y < y1; ++y) {
        unsigned char *row = coverage->cells + (size_t)(y - coverage->y) * coverage->width;
        for (int x = x0; x < x1; ++x) {
            if (!row[x - coverage->x]) {
                row[x - coverage->x] = 1;
                ++coverage->covered;
            }
        }
    }
    return coverage->covered == (long)coverage->width * coverage->height;
}

static uint32_t *grab(xcb_window_t window, int width, int height)
{
    xcb_get_image_reply_t *reply = xcb_get_image_reply(
        conn, xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, width, height, ~0u), NULL);
    if (!reply || xcb_get_image_data_length(reply) != width * height * 4)
        die("cannot read the window's pixels (a 24-bit screen is expected)");
    uint32_t *pixels = malloc((size_t)width * height * 4);
    memcpy(pixels, xcb_get_image_data(reply), (size_t)width * height * 4);
    free(reply);
    return pixels;
}

static int is_damage(const xcb_generic_event_t *event)
{
    return (event->response_type & 0x7f) == damage_base + XCB_DAMAGE_NOTIFY;
}

/* Starts the program and follows it until its first window is mapped, completely painted and
 * quiet. A "full paint" is a run of damage events after the map that together have drawn every
 * pixel of the window; the pixels are read as each full paint completes, and again once the
 * window has stayed unchanged for `quiet` ms. The first complete paint is the first full paint
 * whose pixels are that settled picture: a toolkit may first put an unpainted buffer on the
 * screen (black, now and then, with Qt on Xvfb), and that draft must not count. */
enum { MaxFullPaints = 16 };

static void launch(Program *program, char *const argv[], double quiet)
{
    memset(program, 0, sizeof *program);
    watched_count = 0;
    program->spawned = now_ms();
    program->pid = program_pid = spawn(argv);

    Coverage coverage = {0};
    uint32_t *pictures[MaxFullPaints];
    double painted_at[MaxFullPaints], cpu_at[MaxFullPaints];
    int full_paints = 0;
    double last_damage = 0;
    const double deadline = program->spawned + 30000;
    for (;;) {
        const double wait_until = full_paints ? last_damage + quiet : deadline;
        xcb_generic_event_t *event = next_event(wait_until < deadline ? wait_until : deadline);
        const double at = now_ms();
        if (!event) {
            if (full_paints)
                break;
            die("%s: no complete paint within 30 s", argv[0]);
        }
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            const xcb_create_notify_event_t *create = (const void *)event;
            if (create->parent == screen->root && !create->override_redirect)
                watch_window(create->window);
        } else if (type == XCB_MAP_NOTIFY) {
            const xcb_map_notify_event_t *map = (const void *)event;
            if (!program->window && !map->override_redirect) {
                program->window = map->window;
                program->mapped = at;
                program->cpu_at_map = cpu_so_far(program->pid);
                xcb_get_geometry_reply_t *geometry
                    = xcb_get_geometry_reply(conn, xcb_get_geometry(conn, map->window), NULL);
                if (!geometry)
                    die("the mapped window vanished");
                program->width = geometry->width;
                program->height = geometry->height;
                free(geometry);
                coverage_init(&coverage, 0, 0, program->width, program->height);
            }
        } else if (is_damage(event)) {
            const xcb_damage_notify_event_t *damage = (const void *)event;
            if (program->window && damage->drawable == program->window) {
                ++program->damage_events;
                last_damage = at;
                if (full_paints < MaxFullPaints && coverage_add(&coverage, damage->area)) {
                    painted_at[full_paints] = at;
                    cpu_at[full_paints] = cpu_so_far(program->pid);
                    pictures[full_paints++] = grab(program->window, program->width, program->height);
                    free(coverage.cells);
                    coverage_init(&coverage, 0, 0, program->width, program->height);
                }
            }
        }
        free(event);
    }
    program->settled = last_damage;
    uint32_t *final = grab(program->window, program->width, program->height);
    const size_t bytes = (size_t)program->width * program->height * 4;
    for (int i = 0; i < full_paints && !program->stable; ++i) {
        if (memcmp(pictures[i], final, bytes) == 0) {
            program->stable = 1;
            program->painted = painted_at[i];
            program->cpu_at_paint = cpu_at[i];
            program->drafts = i;
        }
    }
    if (!program->stable)
        fprintf(stderr, "xbench: %s: no full paint showed the settled picture\n", argv[0]);
    for (int i = 0; i < full_paints; ++i)
        free(pictures[i]);
    free(final);
    free(coverage.cells);
}

/* Closes the program as a window manager would (WM_DELETE_WINDOW on its main window) and
 * returns its peak resident set in KiB; its processor time, user and system, goes to *cpu_ms. */
static long finish(Program *program, double *cpu_ms)
{
    xcb_client_message_event_t message = {0};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = program->window;
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(conn, 0, program->window, XCB_EVENT_MASK_NO_EVENT, (const char *)&message);
    xcb_flush(conn);

    struct rusage usage;
    int status;
    const double deadline = now_ms() + 10000;
    for (;;) {
        const pid_t done = wait4(program->pid, &status, WNOHANG, &usage);
        if (done == program->pid)
            break;
        if (done < 0)
            die("lost the program: %s", strerror(errno));
        if (now_ms() > deadline) {
            fprintf(stderr, "xbench: the program did not close; killed\n");
            kill(program->pid, SIGKILL);
            wait4(program->pid, &status, 0, &usage);
            break;
        }
        usleep(2000);
    }
    program_pid = 0;
    if (cpu_ms)
        *cpu_ms = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
            + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    /* Drain what the closing produced, so the next run starts from a clean queue. */
    xcb_generic_event_t *event;
    while ((event = next_event(now_ms() + 20)))
        free(event);
    return usage.ru_maxrss;
}

/* ---- modes ---- */

static int startup(char *const argv[])
{
    Program program;
    launch(&program, argv, 300);
    double cpu_ms = 0;
    const long rss = finish(&program, &cpu_ms);
    printf("map_ms=%.2f paint_ms=%.2f settle_ms=%.2f cpu_map_ms=%.2f cpu_paint_ms=%.2f rss_kib=%ld cpu_ms=%.1f "
           "size=%dx%d damage_events=%ld drafts=%d stable=%d\n",
        program.mapped - program.spawned, program.painted - program.spawned, program.settled - program.spawned,
        program.cpu_at_map, program.cpu_at_paint, rss, cpu_ms, program.width, program.height, program.damage_events, program.drafts, program.stable);
    return 0;
}

/* The board: a 4x4 grid of 50-pixel cells whose panel sits 8 pixels in from the window's corner. */
enum { BoardLeft = 8, BoardTop = 8, Cell = 50 };

/* The gap is the one cell whose inside is a single colour: bare panel. A tile there has a bevel,
 * a shaded face and a number. The inset keeps the panel's frame line out of the border cells. */
enum { Inset = 6 };

static int is_bare(const uint32_t *pixels, int stride, int x0, int y0)
{
    const uint32_t colour = pixels[(y0 + Inset) * stride + x0 + Inset];
    for (int y = y0 + Inset; y < y0 + Cell - Inset; ++y)
        for (int x = x0 + Inset; x < x0 + Cell - Inset; ++x)
            if (pixels[y * stride + x] != colour)
                return 0;
    return 1;
}

static int find_gap(const uint32_t *pixels, int width, int *gap_col, int *gap_row)
{
    int found = 0;
    for (int row = 1; row <= 4; ++row) {
        for (int col = 1; col <= 4; ++col) {
            if (is_bare(pixels, width, BoardLeft + Cell * (col - 1), BoardTop + Cell * (row - 1))) {
                *gap_col = col;
                *gap_row = row;
                ++found;
            }
        }
    }
    return found;
}

/* Whether the cell now shows a tile, read from the server right away. */
static int shows_tile(xcb_window_t window, int col, int row)
{
    xcb_get_image_reply_t *reply = xcb_get_image_reply(conn,
        xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, window, BoardLeft + Cell * (col - 1),
            BoardTop + Cell * (row - 1), Cell, Cell, ~0u),
        NULL);
    if (!reply || xcb_get_image_data_length(reply) != Cell * Cell * 4)
        die("cannot read a cell's pixels");
    const int tile = !is_bare((const uint32_t *)xcb_get_image_data(reply), Cell, 0, 0);
    free(reply);
    return tile;
}

static int drops(int count, char *const argv[])
{
    Program program;
    launch(&program, argv, 300);
    if (program.width != 216 || program.height != 283)
        die("the main window is %dx%d, not 216x283", program.width, program.height);

    xcb_translate_coordinates_reply_t *origin = xcb_translate_coordinates_reply(
        conn, xcb_translate_coordinates(conn, program.window, screen->root, 0, 0), NULL);
    const int left = origin->dst_x, top = origin->dst_y;
    free(origin);

    unsigned seed = 12345;
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        uint32_t *pixels = grab(program.window, program.width, program.height);
        int gap_col = 0, gap_row = 0;
        const int gaps = find_gap(pixels, program.width, &gap_col, &gap_row);
        free(pixels);
        if (gaps != 1)
            die("drop %d: %d cells look like the gap", i + 1, gaps);

        int neighbours[4][2], n = 0;
        const int steps[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        for (int k = 0; k < 4; ++k) {
            const int c = gap_col + steps[k][0], r = gap_row + steps[k][1];
            if (c >= 1 && c <= 4 && r >= 1 && r <= 4) {
                neighbours[n][0] = c;
                neighbours[n][1] = r;
                ++n;
            }
        }
        const int pick = rand_r(&seed) % n;
        const int tile_col = neighbours[pick][0], tile_row = neighbours[pick][1];

        char from_x[16], from_y[16], mid_x[16], mid_y[16], to_x[16], to_y[16];
        const int fx = left + BoardLeft + Cell * (tile_col - 1) + Cell / 2;
        const int fy = top + BoardTop + Cell * (tile_row - 1) + Cell / 2;
        const int tx = left + BoardLeft + Cell * (gap_col - 1) + Cell / 2;
        const int ty = top + BoardTop + Cell * (gap_row - 1) + Cell / 2;
        snprintf(from_x, sizeof from_x, "%d", fx);
        snprintf(from_y, sizeof from_y, "%d", fy);
        snprintf(mid_x, sizeof mid_x, "%d", (fx + tx) / 2);
        snprintf(mid_y, sizeof mid_y, "%d", (fy + ty) / 2);
        snprintf(to_x, sizeof to_x, "%d", tx);
        snprintf(to_y, sizeof to_y, "%d", ty);
        /* The pauses let the program take each step before the next, as a hand would; the
         * release then meets an idle program, so its latency is the drop's own. */
        char *const drag[] = {"xdotool", "mousemove", from_x, from_y, "sleep", "0.03", "mousedown", "1",
            "sleep", "0.03", "mousemove", mid_x, mid_y, "sleep", "0.03", "mousemove", to_x, to_y,
            "sleep", "0.05", "mouseup", "1", NULL};

        Coverage cell;
        coverage_init(&cell, BoardLeft + Cell * (gap_col - 1), BoardTop + Cell * (gap_row - 1), Cell, Cell);
        double released = 0, painted = 0, last_event = now_ms();
        uint32_t released_server = 0, painted_server = 0;
        int xdotool_done = 0, status;
        const pid_t xdotool = spawn(drag);
        const double deadline = now_ms() + 10000;
        for (;;) {
            if (!xdotool_done && waitpid(xdotool, &status, WNOHANG) == xdotool)
                xdotool_done = 1;
            if (xdotool_done && painted && now_ms() - last_event > 60)
                break;
            if (xdotool_done && !painted && released && now_ms() - released > 2000)
                break; /* no repaint of the gap: counted as a failed drop below */
            if (now_ms() > deadline)
                die("drop %d: no repaint of the gap within 10 s of starting the drag", i + 1);
            xcb_generic_event_t *event = next_event(now_ms() + 5);
            const double at = now_ms();
            if (!event)
                continue;
            last_event = at;
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_GE_GENERIC) {
                const xcb_input_raw_button_release_event_t *raw = (const void *)event;
                if (raw->extension == xinput_major && raw->event_type == XCB_INPUT_RAW_BUTTON_RELEASE
                    && raw->detail == 1 && !released) {
                    released = at;
                    released_server = raw->time;
                }
            } else if (is_damage(event)) {
                const xcb_damage_notify_event_t *damage = (const void *)event;
                if (damage->drawable == program.window && released && !painted && coverage_add(&cell, damage->area)) {
                    /* The cell is redrawn whole: it counts once it shows the tile, not a bare draft. */
                    if (shows_tile(program.window, gap_col, gap_row)) {
                        painted = at;
                        painted_server = damage->timestamp;
                    } else {
                        free(cell.cells);
                        coverage_init(&cell, BoardLeft + Cell * (gap_col - 1), BoardTop + Cell * (gap_row - 1), Cell, Cell);
                    }
                }
            } else if (type == XCB_MAP_NOTIFY) {
                /* A solved board opens the victory box: dismiss it like a window manager would. */
                const xcb_map_notify_event_t *map = (const void *)event;
                if (map->window != program.window && !map->override_redirect) {
                    xcb_client_message_event_t message = {0};
                    message.response_type = XCB_CLIENT_MESSAGE;
                    message.format = 32;
                    message.window = map->window;
                    message.type = atom("WM_PROTOCOLS");
                    message.data.data32[0] = atom("WM_DELETE_WINDOW");
                    xcb_send_event(conn, 0, map->window, XCB_EVENT_MASK_NO_EVENT, (const char *)&message);
                    xcb_flush(conn);
                    fprintf(stderr, "xbench: drop %d solved the board; closed the message box\n", i + 1);
                }
            } else if (type == XCB_CREATE_NOTIFY) {
                const xcb_create_notify_event_t *create = (const void *)event;
                if (create->parent == screen->root && !create->override_redirect)
                    watch_window(create->window);
            }
            free(event);
        }
        free(cell.cells);

        pixels = grab(program.window, program.width, program.height);
        int new_col = 0, new_row = 0;
        const int ok = find_gap(pixels, program.width, &new_col, &new_row) == 1 && new_col == tile_col
            && new_row == tile_row;
        free(pixels);
        const int ok_all = ok && painted;
        failures += !ok_all;
        printf("drop=%d tile=%d,%d gap=%d,%d latency_ms=%.3f server_ms=%u moved=%d\n", i + 1, tile_col, tile_row,
            gap_col, gap_row, painted - released, painted_server - released_server, ok_all);
        fflush(stdout);
    }
    const long rss = finish(&program, NULL);
    printf("drops=%d failed=%d rss_kib=%ld\n", count, failures, rss);
    return failures ? 1 : 0;
}

int main(int argc, char *argv[])
{
    if (argc >= 3 && strcmp(argv[1], "startup") == 0) {
        connect_display();
        return startup(argv + 2);
    }
    if (argc >= 4 && strcmp(argv[1], "drops") == 0) {
        connect_display();
        return drops(atoi(argv[2]), argv + 3);
    }
    fprintf(stderr, "usage: xbench startup PROGRAM [ARG...]\n       xbench drops COUNT PROGRAM [ARG...]\n");
    return 2;
}
