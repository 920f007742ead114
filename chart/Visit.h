#pragma once
// One lambda per kind for std::visit: each visit over the recorded operations
// names every kind, so that a new kind of operation does not compile until
// every pass over a picture says what it does with it.
#include <variant>

template <class... F> struct Overloaded : F... {
    using F::operator()...;
};
template <class... F> Overloaded(F...) -> Overloaded<F...>;
