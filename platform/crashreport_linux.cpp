/*
 * Keeps a crash report ready in memory and writes it to disk from a signal handler. Options, tags,
 * the transaction and the user are changed under one mutex; while options are installed, each
 * change builds a complete new snapshot and publishes it through an atomic pointer. The handler
 * takes no lock and allocates nothing: it loads that pointer, writes the prepared text and adds
 * the signal and the attachments. What is set before sentry_init is stored and enters the first
 * snapshot. sentry_shutdown takes the handler away before it frees what the handler reads.
 */
#include "platform/crashreport.h"

#include <QUuid>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

struct sentry_value_t::Node
{
    // Starts at one for whoever created the value; release() deletes the node when the last
    // reference goes.
    std::atomic<int> refs{1};
    // Decides which of the two fields below counts: members for an object, text for a string.
    bool isObject = false;
    std::string text;
    std::vector<std::pair<std::string, sentry_value_t>> members;
};

// Options can still change after sentry_init, so the functions below read and write them under the
// state's mutex.
struct sentry_options_t
{
    std::string dsn;
    std::string handlerPath;
    std::string databasePath;
    std::string release;
    bool systemCrashReporter = false;
    std::vector<std::string> attachments;
};

namespace {

constexpr int fatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr int signalCount = int(sizeof(fatalSignals) / sizeof(fatalSignals[0]));

// Everything the signal handler needs, prepared beforehand and never changed once published.
struct Snapshot
{
    // Breaks off after "number": inside the event; writeReport adds the number, the name and the
    // closing braces.
    std::string text; // the report up to the signal number
    std::string tmpPath;
    std::string finalPath;
    std::vector<std::string> attachmentPaths;
    // Runs parallel to attachmentPaths, with the same index for the same file.
    std::vector<std::string> attachmentHeaders; // up to the length
    bool systemCrashReporter = false;
};

struct State
{
    std::mutex mutex;
    sentry_options_t *options = nullptr; // owned once sentry_init succeeded
    std::string transaction;
    std::vector<std::pair<std::string, std::string>> tags;
    sentry_value_t user;
    std::string eventId;
    // Each publish adds one, and they are freed together in sentry_shutdown.
    std::vector<std::unique_ptr<Snapshot>> snapshots; // the last one is published
    // In the order of fatalSignals, so that removeHandler can put each action back by index.
    struct sigaction previous[signalCount] = {};
    stack_t previousStack = {};
    void *stack = nullptr;
};

// Constructed on first use, so calls made while other static objects are being initialised find it
// ready.
State &state()
{
    static State s;
    return s;
}

// Null until sentry_init and after sentry_shutdown; the handler then writes no report.
std::atomic<const Snapshot *> published{nullptr};
// Lets one thread alone write the report, which also makes it the sole user of copyBuffer.
std::atomic<int> handlerEntered{0};
// Static because the handler must not allocate and its stack may be small.
char copyBuffer[64 * 1024];

void release(sentry_value_t value)
{
    // fetch_sub returns the count before the subtraction, so 1 means that this was the last
    // reference.
    if (!value.node || value.node->refs.fetch_sub(1) != 1)
        return;
    for (auto &member : value.node->members)
        release(member.second);
    delete value.node;
}

std::string jsonString(const std::string &text)
{
    std::string out = "\"";
    // Unsigned, because with a signed char the bytes of UTF-8 sequences would be negative and
    // count as less than 0x20. They are copied unchanged.
    for (const unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                static const char digits[] = "0123456789abcdef";
                out += "\\u00";
                out += digits[c >> 4];
                out += digits[c & 15];
            } else {
                out += char(c);
            }
        }
    }
    return out + '"';
}

std::string jsonValue(sentry_value_t value)
{
    if (!value.node)
        return "null";
    if (!value.node->isObject)
        return jsonString(value.node->text);
    std::string out = "{";
    for (const auto &[key, member] : value.node->members) {
        // More than the opening brace means that a member came before, so a comma is due.
        if (out.size() > 1)
            out += ',';
        out += jsonString(key) + ':' + jsonValue(member);
    }
    return out + '}';
}

// "/var/log/app.log" gives "app.log"; a path without a slash is returned whole.
std::string fileName(const std::string &path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Builds the text for the handler from the current state and publishes it. Caller holds the mutex.
void publishLocked(State &s)
{
    // Before sentry_init there is nothing to publish; the changed state waits for it.
    if (!s.options)
        return;
    auto snap = std::make_unique<Snapshot>();
    const sentry_options_t &o = *s.options;
    std::string tags = "{";
    for (const auto &[key, value] : s.tags) {
        if (tags.size() > 1)
            tags += ',';
        tags += jsonString(key) + ':' + jsonString(value);
    }
    tags += '}';
    snap->text = "{\"dsn\":" + jsonString(o.dsn) + ",\"event_id\":" + jsonString(s.eventId) + "}\n"
        + "{\"type\":\"event\"}\n" + "{\"event_id\":" + jsonString(s.eventId)
        + ",\"level\":\"fatal\",\"platform\":\"native\"" + ",\"release\":" + jsonString(o.release)
        + ",\"transaction\":" + jsonString(s.transaction) + ",\"tags\":" + tags
        + ",\"user\":" + (s.user.node ? jsonValue(s.user) : std::string("{}"))
        + ",\"handler\":" + jsonString(o.handlerPath) + ",\"signal\":{\"number\":";
    // Both names lie in the same folder, so the final rename stays within one file system and
    // replaces the name in a single step.
    snap->finalPath = o.databasePath + '/' + s.eventId + ".crash";
    snap->tmpPath = snap->finalPath + ".tmp";
    for (const std::string &path : o.attachments) {
        snap->attachmentPaths.push_back(path);
        snap->attachmentHeaders.push_back("{\"type\":\"attachment\",\"filename\":" + jsonString(fileName(path))
                                          + ",\"length\":");
    }
    snap->systemCrashReporter = o.systemCrashReporter;
    // The release store pairs with the acquire load in the handler, which therefore sees the
    // snapshot fully built. Moving the unique_ptr into the list does not move the snapshot, so the
    // published address stays valid.
    published.store(snap.get(), std::memory_order_release);
    // Older snapshots stay alive: a crashing thread may still read one.
    s.snapshots.push_back(std::move(snap));
}

// --- Signal handler: only async-signal-safe calls below ---

void writeAll(int fd, const char *data, size_t size)
{
    // write() may take only part of the data, so the loop goes on from where it stopped.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        size -= size_t(n);
    }
}

void writeText(int fd, const char *text)
{
    writeAll(fd, text, std::strlen(text));
}

void writeNumber(int fd, unsigned long long value)
{
    // Digits are filled in from the end: 507 stores 7, then 0, then 5, and is written from the 5
    // on. 24 places hold the 20 digits of the largest 64-bit value, and the do loop gives "0" for
    // zero.
    char digits[24];
    int i = sizeof(digits);
    do {
        digits[--i] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    writeAll(fd, digits + i, sizeof(digits) - size_t(i));
}

// Returns string constants, because strsignal is not async-signal-safe.
const char *signalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGABRT: return "SIGABRT";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    }
    return "UNKNOWN";
}

ssize_t readSome(int fd, char *buffer, size_t size)
{
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

// The attachment's size as far as it can be read now.
unsigned long long measure(const char *path)
{
    // A file that cannot be opened counts as empty, so its header is still written, with length 0.
    // Counting by reading also gives a length for files whose reported size is zero, such as those
    // in /proc.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    unsigned long long total = 0;
    ssize_t n;
    while ((n = readSome(fd, copyBuffer, sizeof(copyBuffer))) > 0)
        total += size_t(n);
    ::close(fd);
    return total;
}

// Copies exactly length bytes; a file that shrank meanwhile is padded with line feeds so the
// envelope stays readable.
void copyAttachment(int out, const char *path, unsigned long long length)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ssize_t n;
        // Each read is capped at what is left, so a log that grew after measure() does not exceed
        // its announced length. For 70000 bytes the limits are 65536 and then 4464.
        while (length > 0
               && (n = readSome(fd, copyBuffer, length < sizeof(copyBuffer) ? size_t(length) : sizeof(copyBuffer)))
                   > 0) {
            writeAll(out, copyBuffer, size_t(n));
            length -= size_t(n);
        }
        ::close(fd);
    }
    std::memset(copyBuffer, '\n', sizeof(copyBuffer));
    // If 100 bytes were announced and 60 could be read, 40 line feeds follow. A file that can no
    // longer be opened is padded for its whole length.
    while (length > 0) {
        const size_t chunk = length < sizeof(copyBuffer) ? size_t(length) : sizeof(copyBuffer);
        writeAll(out, copyBuffer, chunk);
        length -= chunk;
    }
}

void writeReport(const Snapshot &snap, int signal)
{
    // O_TRUNC discards what an interrupted attempt may have left, and mode 0600 keeps the report
    // readable by its owner alone.
    const int fd = ::open(snap.tmpPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    writeAll(fd, snap.text.data(), snap.text.size());
    writeNumber(fd, unsigned(signal));
    writeText(fd, ",\"name\":\"");
    writeText(fd, signalName(signal));
    writeText(fd, "\"}}\n");
    for (size_t i = 0; i < snap.attachmentPaths.size(); ++i) {
        // The length stands in front of the contents in the envelope, so the file is read twice:
        // once to count and once to copy.
        const unsigned long long length = measure(snap.attachmentPaths[i].c_str());
        writeAll(fd, snap.attachmentHeaders[i].data(), snap.attachmentHeaders[i].size());
        writeNumber(fd, length);
        writeText(fd, "}\n");
        copyAttachment(fd, snap.attachmentPaths[i].c_str(), length);
        writeText(fd, "\n");
    }
    ::close(fd);
    // Only a complete report gets its final name.
    ::rename(snap.tmpPath.c_str(), snap.finalPath.c_str());
}

extern "C" void onFatalSignal(int signal, siginfo_t *, void *)
{
    // A second crashing thread waits for the first one to end the process.
    if (handlerEntered.exchange(1) != 0) {
        // pause() returns after each signal that was handled, hence the loop.
        for (;;)
            ::pause();
    }
    const Snapshot *snap = published.load(std::memory_order_acquire);
    if (snap)
        writeReport(*snap, signal);
    // _exit skips exit handlers and static destructors, which could touch the broken state of the
    // process. SIGSEGV is 11 on Linux, so the exit status is 139. Without a snapshot the signal
    // takes its default course.
    if (snap && !snap->systemCrashReporter)
        ::_exit(128 + signal);
    // The handler was reset to the default on entry; the signal is delivered again when the
    // handler returns (raised ones now, faults by running the faulting instruction again).
    ::raise(signal);
}

// --- end of the signal handler ---

// The alternate stack serves the thread that calls sentry_init (the main thread); other
// threads handle the signal on their own stacks.
bool installHandler(State &s)
{
    // After a stack overflow the normal stack has no room for the handler, so it gets one of its
    // own, larger than the system's suggested size.
    const size_t stackSize = 64 * 1024 + size_t(SIGSTKSZ);
    s.stack = std::malloc(stackSize);
    if (!s.stack)
        return false;
    stack_t stack{};
    stack.ss_sp = s.stack;
    stack.ss_size = stackSize;
    ::sigaltstack(&stack, &s.previousStack);
    struct sigaction action = {};
    action.sa_sigaction = onFatalSignal;
    // SA_ONSTACK makes the handler use the stack set above. SA_RESETHAND restores the default
    // action on entry; without it the signal raised at the end would enter the handler again
    // instead of ending the process.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < signalCount; ++i)
        ::sigaction(fatalSignals[i], &action, &s.previous[i]);
    return true;
}

void removeHandler(State &s)
{
    // The actions are restored first, so that no new signal starts the handler on the stack that
    // is freed below.
    for (int i = 0; i < signalCount; ++i)
        ::sigaction(fatalSignals[i], &s.previous[i], nullptr);
    if (s.stack) {
        ::sigaltstack(&s.previousStack, nullptr);
        std::free(s.stack);
        s.stack = nullptr;
    }
}

} // namespace

sentry_options_t *sentry_options_new()
{
    return new sentry_options_t;
}

// Options in use are left alone because the state still points to them; sentry_shutdown frees
// those. Null does nothing.
void sentry_options_free(sentry_options_t *options)
{
    std::lock_guard lock(state().mutex);
    if (options != state().options)
        delete options;
}

// Body of the text setters, which have to name their parameters options and value. Null becomes an
// empty string, and a change to the installed options is published at once.
#define ORV_SET_OPTION(member)                                                                                         \
    if (!options)                                                                                                      \
        return;                                                                                                        \
    std::lock_guard lock(state().mutex);                                                                               \
    options->member = value ? value : "";                                                                              \
    if (options == state().options)                                                                                    \
        publishLocked(state());

void sentry_options_set_dsn(sentry_options_t *options, const char *value)
{
    ORV_SET_OPTION(dsn)
}
void sentry_options_set_handler_path(sentry_options_t *options, const char *value)
{
    ORV_SET_OPTION(handlerPath)
}
// A path set after sentry_init moves the report there, but only sentry_init creates the folder and
// sets its mode.
void sentry_options_set_database_path(sentry_options_t *options, const char *value)
{
    ORV_SET_OPTION(databasePath)
}
void sentry_options_set_release(sentry_options_t *options, const char *value)
{
    ORV_SET_OPTION(release)
}

#undef ORV_SET_OPTION

void sentry_options_set_system_crash_reporter_enabled(sentry_options_t *options, int enabled)
{
    if (!options)
        return;
    std::lock_guard lock(state().mutex);
    options->systemCrashReporter = enabled != 0;
    if (options == state().options)
        publishLocked(state());
}

void sentry_options_add_attachment(sentry_options_t *options, const char *path)
{
    if (!options || !path || !*path)
        return;
    std::lock_guard lock(state().mutex);
    options->attachments.emplace_back(path);
    if (options == state().options)
        publishLocked(state());
}

int sentry_init(sentry_options_t *options)
{
    if (!options)
        return 1;
    State &s = state();
    std::lock_guard lock(s.mutex);
    // Installing the same options again changes nothing. Without this check they would be deleted
    // below as the old ones and then used.
    if (s.options == options)
        return 0;
    std::error_code error;
    const std::filesystem::path folder(options->databasePath);
    // create_directories also returns false when the folder already exists, so only false together
    // with an error counts as a failure.
    if (options->databasePath.empty() || (!std::filesystem::create_directories(folder, error) && error)
        || !std::filesystem::is_directory(folder, error)) {
        // The caller's pointer is invalid after this. Options installed earlier stay in force with
        // their handler.
        delete options;
        return 1;
    }
    ::chmod(options->databasePath.c_str(), 0700);
    // The handler is installed only when none is active. A second installHandler would save
    // onFatalSignal as the previous action, and sentry_shutdown would then restore that.
    if (s.options) {
        // A second init replaces the first one's options.
        delete s.options;
        s.options = nullptr;
    } else if (!installHandler(s)) {
        delete options;
        return 1;
    }
    s.options = options;
    // 32 hexadecimal digits without braces or hyphens, used both in the report and as its file
    // name. Each successful installation gets a new one, so its report does not overwrite an
    // earlier file.
    s.eventId = QUuid::createUuid().toString(QUuid::Id128).toStdString();
    handlerEntered.store(0);
    publishLocked(s);
    return 0;
}

int sentry_shutdown()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    if (!s.options)
        return 0;
    // The order matters: first no new signal reaches the handler, then the pointer is cleared, and
    // only then are the snapshots freed that it pointed to.
    removeHandler(s);
    published.store(nullptr, std::memory_order_release);
    s.snapshots.clear();
    delete s.options;
    s.options = nullptr;
    s.transaction.clear();
    s.tags.clear();
    release(s.user);
    // The node may be gone after release(), so the pointer is reset; otherwise the next
    // sentry_set_user would release it again.
    s.user = {};
    return 0;
}

void sentry_set_transaction(const char *transaction)
{
    std::lock_guard lock(state().mutex);
    state().transaction = transaction ? transaction : "";
    publishLocked(state());
}

void sentry_set_tag(const char *key, const char *value)
{
    if (!key)
        return;
    std::lock_guard lock(state().mutex);
    auto &tags = state().tags;
    const std::string text = value ? value : "";
    // A known key keeps its place and gets the new text, so each key appears once in the report. A
    // null value stores an empty text and does not remove the tag.
    auto it = std::find_if(tags.begin(), tags.end(), [key](const auto &tag) { return tag.first == key; });
    if (it != tags.end())
        it->second = text;
    else
        tags.emplace_back(key, text);
    publishLocked(state());
}

// The caller holds the single reference and has to hand it on or give it to sentry_value_decref.
sentry_value_t sentry_value_new_object()
{
    sentry_value_t value;
    value.node = new sentry_value_t::Node;
    value.node->isObject = true;
    return value;
}

sentry_value_t sentry_value_new_string(const char *text)
{
    sentry_value_t value;
    value.node = new sentry_value_t::Node;
    value.node->text = text ? text : "";
    return value;
}

int sentry_value_set_by_key(sentry_value_t object, const char *key, sentry_value_t value)
{
    if (!object.node || !object.node->isObject || !key) {
        // The value is taken over even on failure, so the caller must not release it in either
        // case.
        release(value);
        return 1;
    }
    auto &members = object.node->members;
    for (auto &member : members) {
        if (member.first == key) {
            release(member.second);
            // The caller's reference moves into the member, so no count is added.
            member.second = value;
            return 0;
        }
    }
    members.emplace_back(key, value);
    return 0;
}

void sentry_value_decref(sentry_value_t value)
{
    release(value);
}

void sentry_set_user(sentry_value_t user)
{
    std::lock_guard lock(state().mutex);
    // Published snapshots hold the user as finished text, so freeing the old value does not affect
    // them. For the same reason, members added to the object later appear only with the next
    // publish.
    release(state().user);
    state().user = user;
    publishLocked(state());
}

} // namespace platform
