// The owner template of every resource: unique_resource holds one value of
// Traits::type and releases it on every path; Traits names the empty value
// and the release. scope_exit runs a step on leaving a scope, for what is
// not one value (a structure set up in place). Portable: no Win32 here;
// owners.h builds the Win32 owners on it, crt_owners.h the C runtime's.
#pragma once

#include <stdlib.h>

#include <utility>

template <typename Traits>
class unique_resource {
public:
    using type = typename Traits::type;

    unique_resource() = default;
    explicit unique_resource(type value) : value_(value) {}
    unique_resource(const unique_resource&) = delete;
    unique_resource& operator=(const unique_resource&) = delete;
    unique_resource(unique_resource&& other) noexcept : value_(other.release()) {}
    unique_resource& operator=(unique_resource&& other) noexcept
    {
        reset(other.release());
        return *this;
    }
    ~unique_resource() { reset(); }

    type get() const { return value_; }
    bool valid() const { return value_ != Traits::empty(); }
    explicit operator bool() const { return valid(); }
    // Hands ownership on; the owner is empty afterwards.
    type release() { return std::exchange(value_, Traits::empty()); }
    void reset(type value = Traits::empty())
    {
        type old = std::exchange(value_, value);
        if (old != Traits::empty())
            Traits::close(old);
    }
    // Releases now; false when the release failed (for traits whose
    // release reports it, as fclose and close do).
    bool close()
    {
        type old = release();
        return old == Traits::empty() || Traits::close(old);
    }
    // For out-parameters; empties the owner first.
    type* put()
    {
        reset();
        return &value_;
    }

private:
    type value_ = Traits::empty();
};

template <typename T>
struct MallocTraits {  // blocks of malloc: the strings of ansi_to_wide and the like
    using type = T*;
    static type empty() { return nullptr; }
    static void close(type value) { free(value); }
};
// Takes the type pointed to: unique_malloc<char> holds a char*.
template <typename T>
using unique_malloc = unique_resource<MallocTraits<T>>;

// Runs `step` once when the scope is left, on every path.
template <typename Step>
class scope_exit {
public:
    explicit scope_exit(Step step) : step_(std::move(step)) {}
    scope_exit(const scope_exit&) = delete;
    scope_exit& operator=(const scope_exit&) = delete;
    ~scope_exit() { step_(); }

private:
    Step step_;
};
