// The per-control feel: step grid, fine-drag scale, magnetic snapping and reset.
#pragma once

#include "toolkit/ui/StepGrid.h"

namespace halvorn::ui
{
/** How one control reacts to dragging, stepping and resetting. Plain record. */
struct FeelSettings
{
    StepGrid grid;                  // wheel and arrow stepping
    double fineDragScale = 0.1;     // pointer movement factor while fine dragging
    double snapGrid = 0.0;          // spacing of snap points in the value unit; <= 0 switches snapping off
    double snapTolerance = 0.15;    // how close a dragged value must come to a snap point
    double snapPoint = 0.0;         // one value that attracts more strongly
    double snapRadius = 0.0;        // reach of snapPoint; <= 0 means no special point
    bool resetOnDoubleClick = true; // applied by the owner through setDoubleClickReturnValue
    double resetValue = 0.0;
};
} // namespace halvorn::ui
