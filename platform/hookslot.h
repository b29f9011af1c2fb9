// Hook slots: the places where a lower folder calls into a higher one. A slot
// behaves like the std::function it replaces (assignment, `if (slot)`, call) and
// enters itself, with its name, its owner folder and its need, in one registry, so
// that the program's wiring check can list every slot left unassigned without a
// hand-kept list.
//
// Copies do not register: a test that saves a record of slots and restores it later
// works on copies of the functions only. Assigning a slot from a copy (or from a
// std::function that wraps a slot) takes the function the copy holds.
#pragma once
#include <functional>
#include <source_location>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// What the program needs of a slot.
enum class HookNeed {
    Required,   // a built feature calls it: the program must assign it
    TestSeam,   // the program runs on the caller's default; only tests assign it
};

// The registry's view of one slot.
class HookSlotBase {
public:
    HookSlotBase(const HookSlotBase&) = delete;
    HookSlotBase& operator=(const HookSlotBase&) = delete;

    const char* Name() const { return name_; }
    HookNeed Need() const { return need_; }
    // The folder of the file that declares the slot ("network", "terrain/ui").
    std::string Owner() const;
    virtual bool Assigned() const = 0;

protected:
    HookSlotBase() = default;   // unnamed: a copy, not registered
    HookSlotBase(const char* name, HookNeed need, const char* file);
    ~HookSlotBase();

private:
    const char* name_ = nullptr;
    const char* file_ = nullptr;
    HookNeed need_ = HookNeed::Required;
    bool registered_ = false;
};

// One registered slot as the wiring check reads it.
struct HookSlotInfo {
    std::string name;
    std::string owner;
    HookNeed need = HookNeed::Required;
    bool assigned = false;
};

// Every slot registered now (the program's globals and records), in name order.
std::vector<HookSlotInfo> RegisteredHookSlots();

template <class Signature>
class Hook;

template <class R, class... Args>
class Hook<R(Args...)> final : public HookSlotBase {
public:
    using Function = std::function<R(Args...)>;

    // A named slot: registered for as long as it lives.
    explicit Hook(const char* name, HookNeed need = HookNeed::Required,
                  std::source_location where = std::source_location::current())
        : HookSlotBase(name, need, where.file_name())
    {
    }
    // Unnamed slots (copies, temporaries, aggregate members given a function) do not
    // register.
    Hook() = default;
    Hook(const Hook& other) : fn_(other.fn_) {}
    Hook(Hook&& other) noexcept : fn_(std::move(other.fn_)) {}
    Hook(std::nullptr_t) {}
    template <class F, class = std::enable_if_t<!std::is_same_v<std::remove_cvref_t<F>, Hook> &&
                                                std::is_invocable_r_v<R, F&, Args...>>>
    Hook(F&& f) : fn_(Unwrap(std::forward<F>(f)))
    {
    }

    // Assignment changes the function only, never the name or the registration.
    Hook& operator=(const Hook& other)
    {
        fn_ = other.fn_;
        return *this;
    }
    Hook& operator=(Hook&& other) noexcept
    {
        fn_ = std::move(other.fn_);
        return *this;
    }
    Hook& operator=(std::nullptr_t)
    {
        fn_ = nullptr;
        return *this;
    }
    template <class F, class = std::enable_if_t<!std::is_same_v<std::remove_cvref_t<F>, Hook> &&
                                                std::is_invocable_r_v<R, F&, Args...>>>
    Hook& operator=(F&& f)
    {
        fn_ = Unwrap(std::forward<F>(f));
        return *this;
    }

    explicit operator bool() const noexcept { return bool(fn_); }
    bool Assigned() const override { return bool(fn_); }

    R operator()(Args... args) const { return fn_(std::forward<Args>(args)...); }

    // The function itself, for code that keeps or passes a std::function.
    const Function& function() const& { return fn_; }
    operator const Function&() const& { return fn_; }
    operator Function&() & { return fn_; }

    friend bool operator==(const Hook& h, std::nullptr_t) noexcept { return !h.fn_; }

private:
    template <class F>
    static Function Unwrap(F&& f)
    {
        if constexpr (std::is_same_v<std::remove_cvref_t<F>, Function>) {
            // A std::function made from a slot (a saved copy) gives back that slot's function.
            if (const Hook* inner = f.template target<Hook>())
                return inner->fn_;
            return Function(std::forward<F>(f));
        } else {
            return Function(std::forward<F>(f));
        }
    }

    Function fn_;
};
