#pragma once

namespace stowlark {

/// Overloaded joins lambdas into one visitor for std::visit, one lambda per case.
template <typename... Functions> struct Overloaded : Functions... {
    using Functions::operator()...;
};
template <typename... Functions> Overloaded(Functions...) -> Overloaded<Functions...>;

} // namespace stowlark
