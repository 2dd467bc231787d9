/*
 * Hands every caller one shared object, built on the first call.
 */
#include "app/Progress.h"

NoProgress& NoProgress::Shared()
{
    static NoProgress quiet;
    return quiet;
}
