#pragma once
// The streaming library's 16-byte event record: the history ring of finished
// requests, the lookup copy, the queue's last event and the two data event
// records all have its shape.
#include <cstdint>

namespace cd_event {

inline constexpr uint32_t kRecordSize = 16;

// Record fields. +13 to +15 are not used.
inline constexpr uint32_t kKey = 0;     // word: request key; the unread flag (1) of a data event record
inline constexpr uint32_t kCode = 4;    // byte: completion code or event kind
inline constexpr uint32_t kResult = 5;  // 8 bytes: the controller's response

// History ring of finished requests: record i at kHistory + 16 x i; the write
// index names the record written next, which is also the oldest.
inline constexpr uint32_t kHistory = 0x800E89F0u;
inline constexpr uint32_t kHistoryCount = 8;
inline constexpr uint32_t kHistoryIndex = 0x800E8A70u;

inline constexpr uint32_t kLookupCopy = 0x800E88E0u;    // the history record the last lookup found
inline constexpr uint32_t kLastEvent = 0x800E88F0u;     // last event seen while a request was current
inline constexpr uint32_t kDataEvent = 0x800E8900u;     // last data-ready or error event
inline constexpr uint32_t kDataEndEvent = 0x800E8910u;  // last data-end event

constexpr uint32_t history(uint32_t i) { return kHistory + kRecordSize * i; }

}  // namespace cd_event
