// The service control manager of the machine: its services, their
// configuration and their states, with the Windows calls over them.
//
// A service's configuration is where Windows keeps it, in the registry:
// HKLM\SYSTEM\CurrentControlSet\Services\<name> with Type, Start (2 auto,
// 3 demand, 4 disabled), ErrorControl, DisplayName, DependOnService
// (REG_MULTI_SZ) and, when given, ImagePath, Group and ObjectName. Which
// services exist, and the state of each, is the manager's own: the store
// <root>/services/services.ini, one section a service (UTF-8, written
// atomically under the lock <root>/services/services.lock, so every process
// of the machine sees the same services and states):
//
//   next_process_id=1004       the process id the next started service gets
//   [Spooler]
//   state=running              stopped, start_pending, stop_pending, running
//   since=81230                the tick count (GetTickCount) the state began at
//   exit_code=0                dwWin32ExitCode of the status
//   process_id=1000            dwProcessId while the service is not stopped
//   start_ms=1500              how long a start is pending
//   stop_ms=1000               how long a stop is pending
//   wait_hint_ms=2000          the wait hint reported while pending
//   check_point_ms=500         the check point grows by one every this long
//   hangs_in_start=no          yes: the start progresses for start_ms, then
//                              stays pending for ever (check point still)
//   hangs_in_stop=no           the same for a stop
//
// The timings are the stand-in's means to shape a service; they are not in
// the registry. A state change takes time on the machine's clock: StartService
// and ControlService(SERVICE_CONTROL_STOP) put the service into its pending
// state, which lasts its duration and reports the wait hint and a check point
// that grows with the time that passed (0 at first); afterwards the service is
// running or stopped. The pending state is counted on the tick count of the
// process that asks, so processes of one machine share one tick counter as on
// Windows; the first manager call of any process that finds a state change
// finished writes the settled state back, so other processes see it as it is.
//
// Service names are matched without regard to ASCII case and keep the
// spelling of their definition; a name holds at most 256 characters, no "/"
// or "\". Access masks are accepted and not checked (every caller here may do
// everything). Handles belong to the process that opened them.
#pragma once

#include <string>
#include <vector>

#include "platform/base/base.h"

struct SC_HANDLE__;
using SC_HANDLE = SC_HANDLE__*;
using LPSC_HANDLE = SC_HANDLE*;

constexpr char16_t SERVICES_ACTIVE_DATABASEW[] = u"ServicesActive";
constexpr char SERVICES_ACTIVE_DATABASEA[] = "ServicesActive";

// Access rights (accepted, not checked).
constexpr DWORD SC_MANAGER_CONNECT = 0x0001;
constexpr DWORD SC_MANAGER_CREATE_SERVICE = 0x0002;
constexpr DWORD SC_MANAGER_ENUMERATE_SERVICE = 0x0004;
constexpr DWORD SC_MANAGER_ALL_ACCESS = 0xF003F;
constexpr DWORD SERVICE_QUERY_CONFIG = 0x0001;
constexpr DWORD SERVICE_CHANGE_CONFIG = 0x0002;
constexpr DWORD SERVICE_QUERY_STATUS = 0x0004;
constexpr DWORD SERVICE_ENUMERATE_DEPENDENTS = 0x0008;
constexpr DWORD SERVICE_START = 0x0010;
constexpr DWORD SERVICE_STOP = 0x0020;
constexpr DWORD SERVICE_PAUSE_CONTINUE = 0x0040;
constexpr DWORD SERVICE_INTERROGATE = 0x0080;
constexpr DWORD SERVICE_ALL_ACCESS = 0xF01FF;

// Service types.
constexpr DWORD SERVICE_KERNEL_DRIVER = 0x00000001;
constexpr DWORD SERVICE_FILE_SYSTEM_DRIVER = 0x00000002;
constexpr DWORD SERVICE_WIN32_OWN_PROCESS = 0x00000010;
constexpr DWORD SERVICE_WIN32_SHARE_PROCESS = 0x00000020;
constexpr DWORD SERVICE_INTERACTIVE_PROCESS = 0x00000100;

// Start types.
constexpr DWORD SERVICE_BOOT_START = 0;
constexpr DWORD SERVICE_SYSTEM_START = 1;
constexpr DWORD SERVICE_AUTO_START = 2;
constexpr DWORD SERVICE_DEMAND_START = 3;
constexpr DWORD SERVICE_DISABLED = 4;

// Error control.
constexpr DWORD SERVICE_ERROR_IGNORE = 0;
constexpr DWORD SERVICE_ERROR_NORMAL = 1;
constexpr DWORD SERVICE_ERROR_SEVERE = 2;
constexpr DWORD SERVICE_ERROR_CRITICAL = 3;

constexpr DWORD SERVICE_NO_CHANGE = 0xFFFFFFFF;
constexpr char16_t SC_GROUP_IDENTIFIERW = u'+';
constexpr char SC_GROUP_IDENTIFIERA = '+';

// Current states.
constexpr DWORD SERVICE_STOPPED = 1;
constexpr DWORD SERVICE_START_PENDING = 2;
constexpr DWORD SERVICE_STOP_PENDING = 3;
constexpr DWORD SERVICE_RUNNING = 4;
constexpr DWORD SERVICE_CONTINUE_PENDING = 5;
constexpr DWORD SERVICE_PAUSE_PENDING = 6;
constexpr DWORD SERVICE_PAUSED = 7;

// Controls accepted.
constexpr DWORD SERVICE_ACCEPT_STOP = 0x00000001;
constexpr DWORD SERVICE_ACCEPT_PAUSE_CONTINUE = 0x00000002;
constexpr DWORD SERVICE_ACCEPT_SHUTDOWN = 0x00000004;

// Controls.
constexpr DWORD SERVICE_CONTROL_STOP = 1;
constexpr DWORD SERVICE_CONTROL_PAUSE = 2;
constexpr DWORD SERVICE_CONTROL_CONTINUE = 3;
constexpr DWORD SERVICE_CONTROL_INTERROGATE = 4;

// States that EnumDependentServices selects.
constexpr DWORD SERVICE_ACTIVE = 0x00000001;
constexpr DWORD SERVICE_INACTIVE = 0x00000002;
constexpr DWORD SERVICE_STATE_ALL = 0x00000003;

struct SERVICE_STATUS {
    DWORD dwServiceType;
    DWORD dwCurrentState;
    DWORD dwControlsAccepted;
    DWORD dwWin32ExitCode;
    DWORD dwServiceSpecificExitCode;
    DWORD dwCheckPoint;
    DWORD dwWaitHint;
};
using LPSERVICE_STATUS = SERVICE_STATUS*;

struct SERVICE_STATUS_PROCESS {
    DWORD dwServiceType;
    DWORD dwCurrentState;
    DWORD dwControlsAccepted;
    DWORD dwWin32ExitCode;
    DWORD dwServiceSpecificExitCode;
    DWORD dwCheckPoint;
    DWORD dwWaitHint;
    DWORD dwProcessId;
    DWORD dwServiceFlags;
};
using LPSERVICE_STATUS_PROCESS = SERVICE_STATUS_PROCESS*;

// Of the size of an int, as on Windows; callers may pass any value.
enum SC_STATUS_TYPE : int { SC_STATUS_PROCESS_INFO = 0 };

struct ENUM_SERVICE_STATUSW {
    LPWSTR lpServiceName;
    LPWSTR lpDisplayName;
    SERVICE_STATUS ServiceStatus;
};
using LPENUM_SERVICE_STATUSW = ENUM_SERVICE_STATUSW*;
struct ENUM_SERVICE_STATUSA {
    LPSTR lpServiceName;
    LPSTR lpDisplayName;
    SERVICE_STATUS ServiceStatus;
};
using LPENUM_SERVICE_STATUSA = ENUM_SERVICE_STATUSA*;

// Every call that fails answers null or FALSE with the last error set. A
// handle that is not an open one of the right kind (a manager's where a
// service's is needed, or the other way) is ERROR_INVALID_HANDLE.

// The local machine's manager only: a machine name other than null or empty
// is RPC_S_SERVER_UNAVAILABLE (this machine reaches no other); a database
// other than null or SERVICES_ACTIVE_DATABASE is ERROR_DATABASE_DOES_NOT_EXIST.
// Fault injection name: "OpenSCManager".
TZ_EXPORT SC_HANDLE OpenSCManagerW(LPCWSTR lpMachineName, LPCWSTR lpDatabaseName, DWORD dwDesiredAccess);
TZ_EXPORT SC_HANDLE OpenSCManagerA(LPCSTR lpMachineName, LPCSTR lpDatabaseName, DWORD dwDesiredAccess);
// A service by its name (ASCII case ignored): ERROR_SERVICE_DOES_NOT_EXIST
// when there is none, ERROR_INVALID_NAME for a null, empty or impossible
// name. Fault injection name: "OpenService".
TZ_EXPORT SC_HANDLE OpenServiceW(SC_HANDLE hSCManager, LPCWSTR lpServiceName, DWORD dwDesiredAccess);
TZ_EXPORT SC_HANDLE OpenServiceA(SC_HANDLE hSCManager, LPCSTR lpServiceName, DWORD dwDesiredAccess);
// Closes a manager or service handle; a service handle stays usable after
// its manager's handle is closed.
TZ_EXPORT BOOL CloseServiceHandle(SC_HANDLE hSCObject);

// Changes what is given: SERVICE_NO_CHANGE for a number and null for a text
// leave it. A service's type (own or shared process, with or without
// SERVICE_INTERACTIVE_PROCESS), its start type (auto, demand, disabled: the
// boot and system starts are for drivers), its error control, ImagePath,
// Group, ObjectName, DisplayName (ERROR_DUPLICATE_SERVICE_NAME when another
// service has it as name or display name) and DependOnService (a list of
// names each ended by a null, the list by a second one; an empty list
// removes the dependencies; ERROR_CIRCULAR_DEPENDENCY when the service would
// come to depend on itself). Load-order groups are not kept on this machine:
// a dependency on a group ("+name") and a tag (lpdwTagId) are
// ERROR_INVALID_PARAMETER, as is any other value out of range. The password
// is accepted and not kept. Nothing changes unless everything is valid. A
// running service keeps running. Fault injection name: "ChangeServiceConfig".
TZ_EXPORT BOOL ChangeServiceConfigW(SC_HANDLE hService, DWORD dwServiceType, DWORD dwStartType, DWORD dwErrorControl,
                                    LPCWSTR lpBinaryPathName, LPCWSTR lpLoadOrderGroup, LPDWORD lpdwTagId,
                                    LPCWSTR lpDependencies, LPCWSTR lpServiceStartName, LPCWSTR lpPassword,
                                    LPCWSTR lpDisplayName);
TZ_EXPORT BOOL ChangeServiceConfigA(SC_HANDLE hService, DWORD dwServiceType, DWORD dwStartType, DWORD dwErrorControl,
                                    LPCSTR lpBinaryPathName, LPCSTR lpLoadOrderGroup, LPDWORD lpdwTagId,
                                    LPCSTR lpDependencies, LPCSTR lpServiceStartName, LPCSTR lpPassword,
                                    LPCSTR lpDisplayName);

// Starts a stopped service: it is start-pending when the call returns.
// ERROR_SERVICE_ALREADY_RUNNING when it is in any other state (running or a
// pending state), ERROR_SERVICE_DISABLED when its start type is disabled.
// Its dependencies that are not running are started first, each and its own
// dependencies, and the call waits on the machine's clock until they run:
// ERROR_SERVICE_DEPENDENCY_DELETED when a dependency does not exist,
// ERROR_SERVICE_DEPENDENCY_FAIL when one cannot be started, is stopping, or
// does not get on (its check point still for longer than its wait hint),
// ERROR_CIRCULAR_DEPENDENCY when the dependencies lead back to a service on
// the way. The arguments are accepted and not passed on. Fault injection
// name: "StartService".
TZ_EXPORT BOOL StartServiceW(SC_HANDLE hService, DWORD dwNumServiceArgs, LPCWSTR* lpServiceArgVectors);
TZ_EXPORT BOOL StartServiceA(SC_HANDLE hService, DWORD dwNumServiceArgs, LPCSTR* lpServiceArgVectors);

// The status now. A running service accepts stop and shutdown, a pending or
// stopped one nothing; check point and wait hint are 0 outside the pending
// states; a service never started since it was defined reports the exit
// code ERROR_SERVICE_NEVER_STARTED. A null status is ERROR_INVALID_PARAMETER.
// Fault injection name: "QueryServiceStatus".
TZ_EXPORT BOOL QueryServiceStatus(SC_HANDLE hService, LPSERVICE_STATUS lpServiceStatus);
// SC_STATUS_PROCESS_INFO only (else ERROR_INVALID_LEVEL): a
// SERVICE_STATUS_PROCESS with the service's process id while it is not
// stopped, service flags 0. A buffer of fewer than its bytes (or none):
// ERROR_INSUFFICIENT_BUFFER and *pcbBytesNeeded the size. A null
// pcbBytesNeeded is ERROR_INVALID_PARAMETER. Fault injection name:
// "QueryServiceStatusEx".
TZ_EXPORT BOOL QueryServiceStatusEx(SC_HANDLE hService, SC_STATUS_TYPE InfoLevel, LPBYTE lpBuffer, DWORD cbBufSize,
                                    LPDWORD pcbBytesNeeded);

// SERVICE_CONTROL_STOP puts a running service into stop pending:
// ERROR_SERVICE_NOT_ACTIVE when it is stopped, ERROR_SERVICE_CANNOT_ACCEPT_CTRL
// while it is pending, ERROR_DEPENDENT_SERVICES_RUNNING while a service that
// depends on it (directly or through others) is not stopped.
// SERVICE_CONTROL_INTERROGATE answers the status of a service that is not
// stopped. The services accept no other control: pause, continue and the
// other codes are ERROR_INVALID_SERVICE_CONTROL for a running service. The
// status is filled in on success and on ERROR_INVALID_SERVICE_CONTROL,
// ERROR_SERVICE_CANNOT_ACCEPT_CTRL and ERROR_SERVICE_NOT_ACTIVE; a null one
// is ERROR_INVALID_PARAMETER. Fault injection name: "ControlService".
TZ_EXPORT BOOL ControlService(SC_HANDLE hService, DWORD dwControl, LPSERVICE_STATUS lpServiceStatus);

// The services that depend on this one, directly or through others, of the
// states selected (SERVICE_ACTIVE: not stopped; SERVICE_INACTIVE: stopped;
// SERVICE_STATE_ALL; else ERROR_INVALID_PARAMETER), in the reverse of their
// start order: a service comes before every service it depends on. The
// records follow one another from the buffer's start, their names and
// display names packed right after the last record. A buffer too small for
// all (or none): ERROR_MORE_DATA, *pcbBytesNeeded the bytes needed and
// *lpServicesReturned 0. No such dependent: TRUE, 0 services and 0 bytes.
// The A form measures and writes its strings in code page 936. Fault
// injection name: "EnumDependentServices".
TZ_EXPORT BOOL EnumDependentServicesW(SC_HANDLE hService, DWORD dwServiceState, LPENUM_SERVICE_STATUSW lpServices,
                                      DWORD cbBufSize, LPDWORD pcbBytesNeeded, LPDWORD lpServicesReturned);
TZ_EXPORT BOOL EnumDependentServicesA(SC_HANDLE hService, DWORD dwServiceState, LPENUM_SERVICE_STATUSA lpServices,
                                      DWORD cbBufSize, LPDWORD pcbBytesNeeded, LPDWORD lpServicesReturned);

namespace tz::services {

// How a service's state changes take their time (milliseconds).
struct ServiceTiming {
    DWORD startMs = 1000;
    DWORD stopMs = 1000;
    DWORD waitHintMs = 2000;
    DWORD checkPointMs = 500;  // 0: the check point stays 0
    bool hangsInStart = false;
    bool hangsInStop = false;
};

// A service as a machine or a test sets it up.
struct ServiceDefinition {
    std::u16string name;
    std::u16string displayName;  // empty: the name
    DWORD type = SERVICE_WIN32_OWN_PROCESS;
    DWORD startType = SERVICE_DEMAND_START;
    std::vector<std::u16string> dependencies;
    std::u16string imagePath;  // empty: none written
    DWORD state = SERVICE_STOPPED;  // a pending state begins now
    ServiceTiming timing;
};

// Defines a service, or defines one of the same name anew: its registry
// key's values and its record in the store. False for a name that cannot be
// a service's or a state other than the four.
TZ_EXPORT bool DefineService(const ServiceDefinition& service);

// A service's state as it is now (what QueryServiceStatus reports); false
// when there is no such service.
struct ServiceState {
    DWORD state = SERVICE_STOPPED;
    DWORD checkPoint = 0;
    DWORD waitHint = 0;
};
TZ_EXPORT bool ReadServiceState(const std::u16string& name, ServiceState& state);

// The services of a fresh machine: the print spooler "Spooler" ("Print
// Spooler"), automatic start, running. A machine that has it keeps it as
// it is.
TZ_EXPORT bool ProvisionServices();

// Whether the print spooler service "Spooler" runs now. While it does not,
// every spooler call of every process fails with RPC_S_SERVER_UNAVAILABLE
// (ClosePrinter excepted, as on Windows): each spooler call asks this at its
// entry. A machine whose store holds no Spooler (a bare machine root, never
// provisioned) has its spooler calls open. The store is read again only when
// its file changed (device, inode, size, modification time), so the question
// costs one stat(2) a call.
TZ_EXPORT bool SpoolerRunning();

}  // namespace tz::services
