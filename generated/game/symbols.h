#pragma once
// The game's guest addresses that topic files call or share, one name per
// address and one line per name, sorted by address:
//   inline constexpr uint32_t kName = 0xXXXXXXXXu;  // what it is
// (a routine by what it does, a variable by what it holds). Add the names a
// topic file needs in address order; a test checks the form, the order and
// that no address or name appears twice in this header and the BIOS's.
#include <cstdint>

namespace game_symbols {

inline constexpr uint32_t kStartColourFade = 0x8001B19Cu;  // colour fade start
inline constexpr uint32_t kColourFadeRunning = 0x8001B1E0u;  // colour fade query: 1 while the fade runs
inline constexpr uint32_t kFallingFadeRunning = 0x8001B1FCu;  // the colour fade query's answer for a falling fade
inline constexpr uint32_t kSetScreenCopyMode = 0x8001B208u;  // screen copy mode, with the default copy parameters
inline constexpr uint32_t kSetScreenCopyParameters = 0x8001B250u;  // screen copy entry, rectangle and tint
inline constexpr uint32_t kSetUpScreenEffects = 0x8001B288u;  // screen-effect set-up: the pixel block's place, its first rows cleared
inline constexpr uint32_t kSetUpScreenEffectsRest = 0x8001B2CCu;  // the screen-effect set-up's second part: the block's last rows, its upload, the defaults
inline constexpr uint32_t kBlendedScreenCopy = 0x8001B370u;  // blended screen copy over a backing quad
inline constexpr uint32_t kBlendedScreenCopyTail = 0x8001B584u;  // the blended screen copy's last block
inline constexpr uint32_t kOpaqueScreenCopy = 0x8001B590u;  // opaque screen copy
inline constexpr uint32_t kStepColourFade = 0x8001B72Cu;  // colour fade step, once per frame
inline constexpr uint32_t kStepColourFadeReturn = 0x8001B75Cu;  // the colour fade step's return
inline constexpr uint32_t kStepRisingColourFade = 0x8001B764u;  // the colour fade step's rising tail
inline constexpr uint32_t kStepColourFadeDone = 0x8001B778u;  // the colour fade step's last return
inline constexpr uint32_t kDrawScreenEffects = 0x8001B780u;  // screen copy and colour fade tiles into the frame's ordering table
inline constexpr uint32_t kStillImagePixelRect = 0x8001B9C8u;  // still image: the pixel block's rectangle
inline constexpr uint32_t kStillImageClutRect = 0x8001BA68u;  // still image: the colour-table block's rectangle
inline constexpr uint32_t kStillImageClutCount = 0x8001BB08u;  // still image: number of colour tables
inline constexpr uint32_t kStillImagePixelMode = 0x8001BB90u;  // still image: pixel mode
inline constexpr uint32_t kStillImagePixelModeZero = 0x8001BBC8u;  // the pixel mode's answer 0
inline constexpr uint32_t kStillImagePixelModeReturn = 0x8001BBCCu;  // the pixel mode's return
inline constexpr uint32_t kLoadStillImage = 0x8001BBD4u;  // still image into VRAM at its stored place, then a wait
inline constexpr uint32_t kLoadStillImageNoWait = 0x8001BC40u;  // still image into VRAM at its stored place, no wait
inline constexpr uint32_t kLoadStillPixelsAt = 0x8001BCA4u;  // still image's pixel block into VRAM at a new place
inline constexpr uint32_t kLoadStillClutAt = 0x8001BD34u;  // still image's colour-table block into VRAM at a new place
inline constexpr uint32_t kLoadStillPixelsMoved = 0x8001BDC4u;  // still image's pixel block into VRAM moved from its place
inline constexpr uint32_t kLoadStillClutMoved = 0x8001BE6Cu;  // still image's colour-table block into VRAM moved from its place
inline constexpr uint32_t kLoadStillClutColumn = 0x8001BF14u;  // a 4-bit still image's colour table of each of 16 rows
inline constexpr uint32_t kLoadStillClutRow = 0x8001C030u;  // an 8-bit still image's colour table as one row
inline constexpr uint32_t kLoadStillCluts = 0x8001C10Cu;  // colour tables of a still image by its pixel mode
inline constexpr uint32_t kEndObjectTurn = 0x800213BCu;  // end the current object's script turn for this frame
inline constexpr uint32_t kHalfwordOrSelf = 0x800213DCu;  // signed halfword operand, or the current object's self value
inline constexpr uint32_t kEmptyScriptRoutine = 0x80021404u;  // an empty routine
inline constexpr uint32_t kDrawTile = 0x8006D418u;  // tile into an ordering table
inline constexpr uint32_t kDrawTexturedQuad = 0x8006D7C4u;  // textured four-point polygon into an ordering table
inline constexpr uint32_t kDrawSync = 0x8007B50Cu;  // draw-sync wait
inline constexpr uint32_t kLoadImage = 0x8007B7B8u;  // VRAM image upload
inline constexpr uint32_t kTexturePageWord = 0x8007E300u;  // texture-page word
inline constexpr uint32_t kColourTableWord = 0x8007E340u;  // colour-table word
inline constexpr uint32_t kSetImageReadPointer = 0x8007E550u;  // the image read pointer set to an image
inline constexpr uint32_t kReadImageHeader = 0x8007E560u;  // image header record from the image at the read pointer
inline constexpr uint32_t kScreenCopyMode = 0x800A67A0u;  // s16: screen copy mode, 1 blended, 2 opaque, else no copy
inline constexpr uint32_t kEffectBlockX = 0x800A67A2u;  // s16: VRAM x of the screen effects' 16x16 pixel block
inline constexpr uint32_t kEffectBlockY = 0x800A67A4u;  // s16: VRAM y of the screen effects' 16x16 pixel block
inline constexpr uint32_t kScreenCopyX = 0x800A67A6u;  // s16: screen copy rectangle x
inline constexpr uint32_t kScreenCopyY = 0x800A67A8u;  // s16: screen copy rectangle y
inline constexpr uint32_t kScreenCopyWidth = 0x800A67AAu;  // s16: screen copy rectangle width
inline constexpr uint32_t kScreenCopyHeight = 0x800A67ACu;  // s16: screen copy rectangle height
inline constexpr uint32_t kScreenCopyRed = 0x800A67AEu;  // byte: screen copy tint red (128 = unchanged)
inline constexpr uint32_t kScreenCopyGreen = 0x800A67AFu;  // byte: screen copy tint green
inline constexpr uint32_t kScreenCopyBlue = 0x800A67B0u;  // byte: screen copy tint blue
inline constexpr uint32_t kScreenCopyEntry = 0x800A67B4u;  // word: ordering-table word of the screen copy, 0 = the mode's default
inline constexpr uint32_t kColourFadeEntry = 0x800A67B8u;  // s16: ordering-table entry index of the colour fade, 0 = off
inline constexpr uint32_t kColourFadeStep = 0x800A67BAu;  // s16: added to the colour fade's level each frame
inline constexpr uint32_t kColourFadeLevel = 0x800A67BCu;  // s16: colour fade level, 0 to 4096
inline constexpr uint32_t kColourFadeRed = 0x800A67BEu;  // s16: additive red at full strength
inline constexpr uint32_t kColourFadeGreen = 0x800A67C0u;  // s16: additive green at full strength
inline constexpr uint32_t kColourFadeBlue = 0x800A67C2u;  // s16: additive blue at full strength
inline constexpr uint32_t kColourFadeGrey = 0x800A67C4u;  // s16: subtractive grey at full strength, 0 = none
inline constexpr uint32_t kCurrentObject = 0x800A68E8u;  // word: the object record whose script runs
inline constexpr uint32_t kCurrentBufferRecord = 0x800BF098u;  // word: the frame's buffer record (its word +4 the ordering table)

}  // namespace game_symbols
