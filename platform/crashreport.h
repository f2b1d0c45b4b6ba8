#pragma once

// Crash reports written by the process itself.
//
// The calls follow the usual crash-report client: options are made, filled and handed to
// sentry_init; tags, the transaction and the user can be changed at any time afterwards.
// On a fatal signal (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL) a handler on its own stack
// writes one report file into the database folder and then lets the signal take its
// default course. Nothing is uploaded: the DSN is only recorded in the report.
//
// Report file "<database>/<event id>.crash", written as "<event id>.crash.tmp" and renamed
// when complete. It is an envelope of lines:
//   {"dsn":...,"event_id":...}                         envelope header
//   {"type":"event"}                                    item header
//   {"event_id":...,"level":"fatal","release":...,      the event, on one line
//    "transaction":...,"tags":{...},"user":{...},"signal":{"number":N,"name":"SIGSEGV"}}
//   {"type":"attachment","filename":"log.txt","length":L}   per attachment, followed by
//   <L raw bytes of the file>                           its contents and a line feed
//
// All functions are safe to call from any thread; the handler itself reads only what was
// prepared before the crash.
namespace platform {

struct sentry_options_t;

// A value for sentry_set_user: a string or an object of named values. Copies share data.
struct sentry_value_t
{
    struct Node;
    Node *node = nullptr;
};

sentry_options_t *sentry_options_new();
// Frees options that were never passed to sentry_init.
void sentry_options_free(sentry_options_t *options);
void sentry_options_set_dsn(sentry_options_t *options, const char *dsn);
// Kept for the report; the handler runs inside the process on this system.
void sentry_options_set_handler_path(sentry_options_t *options, const char *path);
// The folder that receives the reports; created (mode 0700) by sentry_init.
void sentry_options_set_database_path(sentry_options_t *options, const char *path);
void sentry_options_set_release(sentry_options_t *options, const char *release);
// Enabled: after the report the signal's default action runs (core dump, system crash
// reporter). Disabled: the process ends with exit status 128 + signal number.
void sentry_options_set_system_crash_reporter_enabled(sentry_options_t *options, int enabled);
// A file whose contents are copied into the report at the time of the crash. Takes effect
// also when the options were already passed to sentry_init.
void sentry_options_add_attachment(sentry_options_t *options, const char *path);

// Takes ownership of the options and installs the handler. 0 on success; 1 when no database
// folder is set or it cannot be created (the options are freed then).
int sentry_init(sentry_options_t *options);
// Removes the handler and frees the options. 0 on success.
int sentry_shutdown();

void sentry_set_transaction(const char *transaction);
void sentry_set_tag(const char *key, const char *value);

sentry_value_t sentry_value_new_object();
sentry_value_t sentry_value_new_string(const char *value);
// Sets key to value in an object and takes over value. 0 on success, 1 when object is no object.
int sentry_value_set_by_key(sentry_value_t object, const char *key, sentry_value_t value);
// Releases a value that was not handed to sentry_set_user or sentry_value_set_by_key.
void sentry_value_decref(sentry_value_t value);
// Takes over the value (an object) as the report's user.
void sentry_set_user(sentry_value_t user);

} // namespace platform
