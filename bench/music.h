#pragma once
// Real recorded music for the quality benchmarks of the repair and the click
// finder: pieces of different character from Debian's wesnoth-1.16-music
// package (GPL), decoded from Ogg Vorbis with libsndfile into 16-bit stereo
// frames at their own rate (44.1 kHz). scripts/setup.sh installs the package.

#include "base/frames.h"

#include <string>
#include <vector>

namespace hush::bench {

struct MusicPiece {
    std::string name;      // "traveling_minstrels (acoustic)"
    int rate = 0;
    std::vector<SampleFrame> frames;
};

// The folder the pieces are read from.
std::string musicFolder();

// Decodes each piece (at most maxSeconds of it, from its start), in a fixed
// order: acoustic, choral, orchestral, percussive. A piece that cannot be
// read ends the program with a message naming the package to install.
std::vector<MusicPiece> loadMusic(double maxSeconds);

} // namespace hush::bench
