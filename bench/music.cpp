#include "music.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace hush::bench {

namespace {

struct PieceFile {
    const char* file;
    const char* character;
};

constexpr PieceFile kPieces[] = {
    {"traveling_minstrels.ogg", "acoustic"},
    {"nunc_dimittis.ogg", "choral"},
    {"elvish-theme.ogg", "orchestral"},
    {"knalgan_theme.ogg", "percussive"},
};

} // namespace

std::string musicFolder() { return "/usr/share/games/wesnoth/1.16/data/core/music"; }

std::vector<MusicPiece> loadMusic(double maxSeconds)
{
    std::vector<MusicPiece> pieces;
    for (const PieceFile& p : kPieces) {
        const std::string path = musicFolder() + "/" + p.file;
        SF_INFO info{};
        SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
        if (!f || info.channels != 2) {
            std::fprintf(stderr, "cannot read %s (install the Debian package wesnoth-1.16-music): %s\n", path.c_str(),
                         sf_strerror(f));
            if (f) sf_close(f);
            std::exit(2);
        }
        // Vorbis decodes to float; sf_read_short scales it to 16 bits and clips.
        const sf_count_t want =
            std::min<sf_count_t>(info.frames, sf_count_t(std::llround(maxSeconds * info.samplerate)));
        MusicPiece piece;
        piece.name = std::string(p.file, std::string_view(p.file).find('.')) + " (" + p.character + ")";
        piece.rate = info.samplerate;
        piece.frames.resize(size_t(want));
        const sf_count_t got = sf_readf_short(f, &piece.frames.data()->left, want);
        piece.frames.resize(size_t(std::max<sf_count_t>(got, 0)));
        sf_close(f);
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

} // namespace hush::bench
