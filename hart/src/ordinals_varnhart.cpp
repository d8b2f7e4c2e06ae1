// varnhart's ordinal table: how a Windows program binds the exports. 601 to
// 623 are tindarhart's; 624 to 627 differ.
#include "this_build.h"

// Maps each ordinal from 601 to 627, one per entry in rising order with no gaps, to two names for
// the same export. In every entry but the last, the two names are identical. Entry 627 pairs the
// plain name ReadHARTslvInfo with a C++ mangled symbol, because that function is not declared with
// C linkage. HART_ORDINAL_COUNT must be at least the 27 initializers here, and any extra elements
// are zero-filled. C linkage keeps the table's own name unmangled.
extern "C" const HartOrdinal hart_OrdinalTable[HART_ORDINAL_COUNT] = {
    {601, "hart_GetModuleName", "hart_GetModuleName"},
    {602, "hart_SetModuleConfig", "hart_SetModuleConfig"},
    {603, "hart_GetModuleConfig", "hart_GetModuleConfig"},
    {604, "hart_GetFwVersion", "hart_GetFwVersion"},
    {605, "hart_Send", "hart_Send"},
    {606, "hart_Recv", "hart_Recv"},
    {607, "hart_GetWDTStatus", "hart_GetWDTStatus"},
    {608, "hart_RstWDTStatus", "hart_RstWDTStatus"},
    {609, "hart_GetWDTConfig", "hart_GetWDTConfig"},
    {610, "hart_SetWDTConfig", "hart_SetWDTConfig"},
    {611, "hart_SetZeroCal", "hart_SetZeroCal"},
    {612, "hart_SetFullCal", "hart_SetFullCal"},
    {613, "hart_ClrAllChHLVal", "hart_ClrAllChHLVal"},
    {614, "hart_ClrChHLVal", "hart_ClrChHLVal"},
    {615, "hart_ReadChHLfVal", "hart_ReadChHLfVal"},
    {616, "hart_ReadChHLhVal", "hart_ReadChHLhVal"},
    {617, "hart_ReadAllChHLfVal", "hart_ReadAllChHLfVal"},
    {618, "hart_ReadAllChHLhVal", "hart_ReadAllChHLhVal"},
    {619, "hart_ReadChfVal", "hart_ReadChfVal"},
    {620, "hart_ReadChhVal", "hart_ReadChhVal"},
    {621, "hart_ReadAllhVal", "hart_ReadAllhVal"},
    {622, "hart_ReadAllfVal", "hart_ReadAllfVal"},
    {623, "hart_GetLibVer", "hart_GetLibVer"},
    {624, "hart_GetModRstSta", "hart_GetModRstSta"},
    {625, "hart_GetModInitSta", "hart_GetModInitSta"},
    {626, "hart_GetModDBSta", "hart_GetModDBSta"},
    {627, "ReadHARTslvInfo", "_Z15ReadHARTslvInfoPK11Initk780hCPP10HTRcvFrameht"},
};
