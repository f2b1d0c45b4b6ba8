/*
 * Runs a tree of task scopes, each with an optional operation of its own and a list of children.
 * Cancelling, joining and asking for completion walk that tree: each copies the members it needs
 * under the mutex and calls out after releasing it, so that an operation or child may come back to
 * this scope without a deadlock. The flags set by cancel() stay set, and the first error join()
 * meets is kept for later joins.
 */
#include "common/task_control.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace affine {

task_control::task_control(std::shared_ptr<scoped_operation> operation)
    : m_operation(std::move(operation))
{}

task_control::~task_control()
{
    // A scope without operation and children counts as done, so an unused one may be destroyed
    // without a join.
    if (!done()) {
        spdlog::critical("A task scope was destroyed while its work was still running");
        std::terminate();
    }
}

void task_control::cancel(bool force)
{
    std::shared_ptr<scoped_operation> operation;
    std::vector<std::shared_ptr<task_control>> children;
    {
        std::lock_guard lock(m_mutex);
        // Set under the same lock that copies the children: a child added earlier is in the copy,
        // and one added later finds the flag in add_child(). None slips between the two.
        m_cancelled = true;
        // Once forced, a later plain cancel does not take it back.
        m_forced = m_forced || force;
        operation = m_operation;
        children = m_children;
    }
    if (operation) {
        operation->request_stop();
        if (force)
            operation->detach_executor();
    }
    for (const auto &child : children)
        child->cancel(force);
}

bool task_control::done()
{
    std::shared_ptr<scoped_operation> operation;
    std::vector<std::shared_ptr<task_control>> children;
    {
        std::lock_guard lock(m_mutex);
        operation = m_operation;
        children = m_children;
    }
    if (operation && !operation->done())
        return false;
    return std::all_of(children.begin(), children.end(),
                       [](const std::shared_ptr<task_control> &child) { return child->done(); });
}

void task_control::join(bool pump)
{
    std::exception_ptr remembered;
    // Repeats until no child is left, since running tasks may add more while their siblings are
    // being joined.
    for (;;) {
        std::vector<std::shared_ptr<task_control>> children;
        {
            std::lock_guard lock(m_mutex);
            children = m_children;
        }
        if (children.empty())
            break;
        for (const auto &child : children) {
            try {
                child->join(pump);
            } catch (...) {
                // The loop goes on after a failure: if the second of three children throws, the
                // third is still joined, and the second's error is the one rethrown at the end.
                if (!remembered)
                    remembered = std::current_exception();
            }
        }
        std::vector<std::shared_ptr<task_control>> finished;
        for (const auto &child : children) {
            if (child->done())
                finished.push_back(child);
        }
        // A child that is not done after its join could only fail again: stop rather than spin.
        if (finished.empty())
            break;
        std::lock_guard lock(m_mutex);
        // Erases just the finished ones instead of clearing the list, which may have gained
        // children since it was copied.
        std::erase_if(m_children, [&](const std::shared_ptr<task_control> &c) {
            return std::find(finished.begin(), finished.end(), c) != finished.end();
        });
    }

    std::shared_ptr<scoped_operation> operation;
    {
        std::lock_guard lock(m_mutex);
        operation = m_operation;
    }
    if (operation) {
        try {
            operation->wait(pump);
        } catch (...) {
            if (!remembered)
                remembered = std::current_exception();
        }
        if (operation->done()) {
            // Declared before the lock and so destroyed after it: if this is the last reference,
            // the operation's destructor runs with the mutex free.
            std::shared_ptr<scoped_operation> released;
            std::lock_guard lock(m_mutex);
            if (m_operation == operation)
                released = std::move(m_operation);
        }
    }

    {
        std::lock_guard lock(m_mutex);
        // A first join that fails with E stores E; a second one finds nothing left to wait for,
        // takes E from here and throws it again.
        if (!m_first_error)
            m_first_error = remembered;
        if (!remembered)
            remembered = m_first_error;
    }
    if (remembered)
        std::rethrow_exception(remembered);
}

void task_control::add_child(const std::shared_ptr<task_control> &child)
{
    bool cancelled = false;
    bool forced = false;
    {
        std::lock_guard lock(m_mutex);
        m_children.push_back(child);
        cancelled = m_cancelled;
        forced = m_forced;
    }
    // Cancelled outside the lock, with the scope's force flag, so a late child is treated like
    // those present at the cancel.
    if (cancelled)
        child->cancel(forced);
}

void task_control::remove_child(const std::shared_ptr<task_control> &child)
{
    std::lock_guard lock(m_mutex);
    std::erase(m_children, child);
}

} // namespace affine
