#pragma once
// How a front end takes the session's events: one handler for each kind it cares about and one
// catch-all for the rest, in place of a chain of type tests.
//
//     const session::Overloaded handle{[&](const session::Connected& e) { ... },
//                                      [&](const session::UpdateFinished& e) { ... },
//                                      session::IgnoreOtherKinds{}};
//     std::visit(handle, event);
//
// A kind with a handler of its own never reaches the catch-all (an exact match is preferred to
// a template). Without a catch-all a kind nobody handles fails the build instead of vanishing.

namespace session {

template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

// The catch-all: the kinds a front end has no use for.
struct IgnoreOtherKinds {
    template <class Kind>
    void operator()(const Kind&) const {}
};

}  // namespace session
