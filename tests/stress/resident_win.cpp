// Resident memory on Windows: the working set, as the task manager shows it.
#include "resident.h"

#include <windows.h>
#include <psapi.h>

long long residentBytes()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return -1;
    return static_cast<long long>(counters.WorkingSetSize);
}
