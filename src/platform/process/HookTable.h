#pragma once

#include <cstddef>
#include <tuple>
#include <utility>

// A struct of hooks (the functions a pane or a window asks of features built elsewhere, filled at
// start-up) describes its members in a table of its own, `static constexpr auto table()`, which
// lists every member once with whether the start-up must fill it. The table is checked against
// the struct when it compiles: a member added to the struct and not to its table is an error, so
// the start-up test, which walks the tables, sees every hook there is.
namespace HookTable {

enum class Fill {
    Required, // the program fills it (its start-up, or the owner with its own dialog); left
              // empty, a feature is silently missing; tests replace it
    Optional, // empty is a state the owner handles (a fallback of its own, a feature not offered)
};

template <class Owner, class Member> struct Entry {
    const char *name;
    Member Owner::*member;
    Fill fill;
};

template <class Owner, class Member>
constexpr Entry<Owner, Member> required(const char *name, Member Owner::*member)
{
    return {name, member, Fill::Required};
}

template <class Owner, class Member>
constexpr Entry<Owner, Member> optional(const char *name, Member Owner::*member)
{
    return {name, member, Fill::Optional};
}

namespace detail {

// Converts to any member's type, so that braces of N of them initialise an aggregate exactly
// when it has at least N members. Never defined: it lives in unevaluated operands only.
struct AnyMember {
    template <class T> operator T() const;
};

template <class T, std::size_t... I> constexpr bool bracesTake(std::index_sequence<I...>)
{
    return requires
    {
        T{(void(I), AnyMember{})...};
    };
}

} // namespace detail

// The number of members of an aggregate struct: the most initialisers its braces take.
template <class T, std::size_t N = 0> constexpr std::size_t memberCount()
{
    if constexpr (detail::bracesTake<T>(std::make_index_sequence<N + 1>{}))
        return memberCount<T, N + 1>();
    else
        return N;
}

// The table of `Owner`, called from inside its own table() (where the struct is complete): it
// does not compile unless it names as many entries as the struct has members.
template <class Owner, class... Members> constexpr auto list(Entry<Owner, Members>... entries)
{
    static_assert(sizeof...(Members) == memberCount<Owner>(),
                  "every member of a hooks struct is listed once in its table()");
    return std::tuple<Entry<Owner, Members>...>{entries...};
}

// Whether a member holds something: a function that is set, a pointer that is not null, a list
// that is not empty.
template <class T> bool isFilled(const T &value)
{
    if constexpr (requires { value.empty(); })
        return !value.empty();
    else
        return bool(value);
}

// Calls `visit(name, filled, fill)` for every member of the table of `hooks`' type, in order.
template <class Owner, class Visit> void forEach(const Owner &hooks, Visit &&visit)
{
    std::apply(
        [&](const auto &...entry) { (visit(entry.name, isFilled(hooks.*(entry.member)), entry.fill), ...); },
        Owner::table());
}

} // namespace HookTable
