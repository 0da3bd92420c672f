/*
 * Defines both names from macros the build supplies, so their values live in one place.
 */
#include "app/model/ApplicationID.hpp"

namespace stowlark {

const char* const applicationID = STOWLARK_APPLICATION_ID;
const char* const windowClass = STOWLARK_WINDOW_CLASS;

} // namespace stowlark
