// The curves and legends of the scan, reconfigurator and comparison views. Their frames,
// maxima and messages are drawn by the dispatch; the curves come with those views.

#include "DiagramViews.h"

void DiagramViews::Plot_Scanpoints(Graphics&, const DriveSet&) {}

void DiagramViews::Plot_Motors(Graphics&, const DriveSet*, const DriveSet*, const DriveSet*, const DriveSet*) {}

void DiagramViews::Plot_ReconfLegend(Graphics&) {}

void DiagramViews::Plot_ComparLegend(Graphics&) {}

void DiagramViews::Plot_Props(Graphics&, const DriveSet*, const DriveSet*, const DriveSet*, const DriveSet*, double)
{
}

void DiagramViews::Plot_ComparPropLegend(Graphics&) {}
