/*
 * Stores a callable in a fixed buffer and reaches it through a pointer to a static table of three
 * functions chosen by the callable's type. The constructor builds the object in the buffer and
 * sets the table pointer; a null pointer means empty, and calls, moves and reset all test it.
 * Moving transfers the object and leaves the source empty, so each stored object is destroyed
 * once.
 */
#pragma once

#include <cstddef>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

namespace xqj::utils {

// A move-only function object without arguments and result whose captured state is stored in
// place (at most Capacity bytes, at most Alignment alignment). It never allocates, so it can
// live in a preallocated queue cell. Calling an empty one throws std::bad_function_call.
template<std::size_t Capacity = 32, std::size_t Alignment = 8>
class InplaceFunction
{
public:
    InplaceFunction() noexcept = default;
    InplaceFunction(std::nullptr_t) noexcept {}

    // The first condition keeps this template from competing with the move constructor. The
    // callable is tested as an lvalue because invoke calls the stored object through a reference.
    template<typename F, typename D = std::decay_t<F>,
             typename = std::enable_if_t<!std::is_same_v<D, InplaceFunction> && std::is_invocable_v<D &>>>
    InplaceFunction(F &&f) noexcept(std::is_nothrow_constructible_v<D, F &&>)
    {
        // With Capacity 32, a lambda capturing four 8-byte pointers just fits; a fifth makes 40
        // bytes and stops compilation.
        static_assert(sizeof(D) <= Capacity, "captured state too large for an in-place function");
        static_assert(alignof(D) <= Alignment, "captured state too strictly aligned for an in-place function");
        // moveFrom is noexcept, so a throwing move would end the process.
        static_assert(std::is_nothrow_move_constructible_v<D>, "captured state must be nothrow movable");
        ::new (static_cast<void *>(&m_storage)) D(std::forward<F>(f));
        m_ops = &opsFor<D>;
    }

    InplaceFunction(InplaceFunction &&other) noexcept { moveFrom(other); }

    InplaceFunction &operator=(InplaceFunction &&other) noexcept
    {
        // Without this test, a self-move would destroy the state before moving it.
        if (this != &other) {
            reset();
            moveFrom(other);
        }
        return *this;
    }

    InplaceFunction(const InplaceFunction &) = delete;
    InplaceFunction &operator=(const InplaceFunction &) = delete;

    ~InplaceFunction() { reset(); }

    void operator()()
    {
        if (!m_ops)
            throw std::bad_function_call();
        m_ops->invoke(&m_storage);
    }

    explicit operator bool() const noexcept { return m_ops != nullptr; }

    void reset() noexcept
    {
        if (m_ops) {
            m_ops->destroy(&m_storage);
            m_ops = nullptr;
        }
    }

private:
    struct Ops
    {
        void (*invoke)(void *);
        void (*move)(void *from, void *to) noexcept;
        void (*destroy)(void *) noexcept;
    };

    // One table per stored type. The move entry also destroys the source object, so afterwards the
    // source must only drop its table pointer.
    template<typename D>
    static constexpr Ops opsFor = {
        [](void *p) { (*static_cast<D *>(p))(); },
        [](void *from, void *to) noexcept {
            ::new (to) D(std::move(*static_cast<D *>(from)));
            static_cast<D *>(from)->~D();
        },
        [](void *p) noexcept { static_cast<D *>(p)->~D(); },
    };

    // The target must be empty: whatever it held would be overwritten without being destroyed.
    void moveFrom(InplaceFunction &other) noexcept
    {
        if (other.m_ops) {
            other.m_ops->move(&other.m_storage, &m_storage);
            m_ops = std::exchange(other.m_ops, nullptr);
        }
    }

    alignas(Alignment) unsigned char m_storage[Capacity];
    const Ops *m_ops = nullptr;
};

} // namespace xqj::utils
