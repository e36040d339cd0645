#pragma once

/// Sets up the C library's heap for this program's way of working, at the
/// start of main() (the programs and the benchmarks that stand for them).
///
/// Loading a list (the equipment dataset and its trees, a reference list, a
/// record query) makes and later frees tens of thousands of small texts. With
/// the C library's "fast bins" those frees are only parked; the next large
/// request (a growing row list, the database's sort buffer) first merges them
/// all, and the heap left behind makes every following small request slow:
/// reloading the equipment list took two to three times as long as loading it
/// over a heap without them. The per-thread caches stay on, so a free that a
/// request of the same size soon takes back costs no more than before.
/// Does nothing outside the GNU C library.
void tuneHeap();
