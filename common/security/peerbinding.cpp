/*
 * Ties a connected socket to the process that holds its other end. bind() opens what identifies
 * that process once, in a fixed order, and hands out a binding only when each step succeeded;
 * recheck() then repeats the decisive tests through those open files. The loader variables are
 * read separately, on first demand, and kept for the binding's life.
 */
#include "common/security/peerbinding.h"

#include "platform/peerprocess.h"
#include "platform/processimage.h"

#include <mutex>

namespace xqj::common::security {

namespace {

// Lets bind() report and leave in one statement; a null `status` is allowed. The half-built
// binding is released on that return, and the descriptors it owns with it.
std::shared_ptr<const PeerBinding> refuse(PeerBinding::Status why, PeerBinding::Status *status)
{
    if (status)
        *status = why;
    return nullptr;
}

} // namespace

std::shared_ptr<const PeerBinding> PeerBinding::bind(int socketFd, Status *status)
{
    std::optional<platform::SocketPeer> peer = platform::socketPeer(socketFd);
    if (!peer)
        return refuse(Status::Gone, status);
    // The constructor is private, so make_shared cannot reach it.
    std::shared_ptr<PeerBinding> binding(new PeerBinding);
    binding->m_pid = peer->pid;
    binding->m_uid = peer->uid;
    binding->m_pidfd = std::move(peer->pidfd);
    // The pidfd is stored first because both the folder and the image are opened against it; a pid
    // alone could have been reused by another process in between.
    binding->m_folder = platform::UniqueFd(platform::openProcessFolder(peer->pid, binding->m_pidfd.get()));
    if (binding->m_folder.get() < 0)
        return refuse(Status::Gone, status);
    // Both opened while the pidfd showed the process alive: they name the same process.
    binding->m_image = platform::ProcessImage::open(peer->pid, binding->m_pidfd.get());
    if (!binding->m_image)
        return refuse(Status::Gone, status);

    binding->m_peerInode = platform::peerSocketInode(socketFd);
    // Inode 0 means the other end is not known, and the search for the peer's descriptor would
    // have nothing to look for.
    if (binding->m_peerInode == 0)
        return refuse(Status::Unknown, status);
    binding->m_descriptor = platform::closeOnExecDescriptorOf(binding->m_folder.get(), binding->m_peerInode);
    if (binding->m_descriptor < 0)
        return refuse(Status::NotHolder, status);
    binding->m_watch = std::make_unique<const platform::WatchedProcess>(binding->m_folder.get(), binding->m_descriptor);
    if (!binding->m_watch->isValid())
        return refuse(Status::Gone, status);
    // Three outcomes: no value means the state could not be read and counts as Gone, true refuses
    // the peer, false lets it through.
    const std::optional<bool> traced = binding->m_watch->isTraced();
    if (!traced)
        return refuse(Status::Gone, status);
    if (*traced)
        return refuse(Status::Traced, status);
    if (status)
        *status = Status::Bound;
    return binding;
}

// Defined here, where WatchedProcess is a complete type; the header only declares it, and the
// unique_ptr to it could not be destroyed there.
PeerBinding::~PeerBinding() = default;

PeerBinding::Status PeerBinding::recheck() const
{
    // Through files opened at binding: this runs for every packet. The process folder is
    // pinned to that very process, so once it has gone nothing can be read through it.
    const std::optional<platform::RunningExecutable> running = m_watch->runningExecutable();
    if (!running)
        return Status::Gone;
    // One difference is enough: the same device and inode under another path also count as
    // Changed.
    if (running->path != m_image->path() || running->device != m_image->stamp().device
        || running->inode != m_image->stamp().inode)
        return Status::Changed;
    if (!m_watch->holdsCloseOnExec(m_peerInode))
        return Status::NotHolder;
    const std::optional<bool> traced = m_watch->isTraced();
    if (!traced)
        return Status::Gone;
    return *traced ? Status::Traced : Status::Bound;
}

std::optional<std::vector<std::string>> PeerBinding::loaderVariables() const
{
    // Concurrent first callers wait for a single read and then share its result. A failed read is
    // kept too, so later calls return no value without trying again.
    std::call_once(m_loaderRead, [this] { m_loaderVariables = platform::loaderVariables(m_folder.get()); });
    return m_loaderVariables;
}

const char *PeerBinding::describe(Status status)
{
    switch (status) {
    case Status::Bound: return "bound";
    case Status::Gone: return "the process has gone";
    case Status::Unknown: return "the other end of the connection cannot be told";
    case Status::NotHolder:
        return "the process does not hold its end of the connection (it ran another program since it connected, "
               "or another process speaks for it)";
    case Status::Traced: return "the process is traced";
    case Status::Changed: return "the process runs another executable";
    }
    return "unknown";
}

} // namespace xqj::common::security
