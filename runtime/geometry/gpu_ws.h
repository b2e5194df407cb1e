#pragma once
// Widescreen engine: the queries that the renderers make of it.

// Classifies the GP0 primitive being executed: 0 not part of the 2D backdrop,
// 1 backdrop (stretch uniformly), 2 backdrop (stretch only its outer parts).
int psx_ws_prim_in_backdrop();
