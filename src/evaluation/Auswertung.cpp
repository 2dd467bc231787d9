#include "Auswertung.h"

Auswertung::Auswertung(ClassDB* database) : db(database) {}

int Auswertung::A_count() const
{
    int slot = 5;
    while (slot > 0 && Um[static_cast<size_t>(slot)] == 0.0)
        --slot;
    return slot + 1;
}

void Auswertung::SubtractRLoss(double RLoss)
{
    for (size_t i = 0; i < 6; ++i)
        Un[i] = Um[i] - RLoss * Im[i];
}
