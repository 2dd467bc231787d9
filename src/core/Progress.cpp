/*
 * Hands every caller the same stateless progress object, built on first use.
 */
#include "core/Progress.h"

NoProgress& NoProgress::Shared()
{
    static NoProgress quiet;
    return quiet;
}
