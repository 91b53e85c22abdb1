#pragma once

// The process-wide uniform random source. It reproduces the sequence of the Windows C
// runtime's rand()/srand(), so a seed stored in a model or settings file gives the same
// draws it gave when the file was made:
//     state = state * 214013 + 2531011 (mod 2^32);   draw = (state >> 16) & 0x7FFF
// Every uniform draw of the system goes through CrtRand(). Thread-safe (one mutex).
namespace korvo {

inline constexpr int kCrtRandMax = 32767;   // largest draw

// Restarts the sequence; the state before the first call is 1, as after CrtSrand(1).
void CrtSrand(unsigned int seed);

// The next draw, 0 .. kCrtRandMax.
int CrtRand();

// The state the next draw starts from: CrtSrand(CrtState()) goes on with the same draws.
unsigned int CrtState();

}  // namespace korvo
