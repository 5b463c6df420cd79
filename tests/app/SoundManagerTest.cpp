/*
 * Checks the sound manager's bookkeeping through its public fields rather than by listening: which
 * channel holds which chunk, how many plays are left, which music is current and at what volume.
 * The first tests use a manager that was never opened, so they need no audio device. The others
 * start SDL and the mixer themselves, fill in the manager's fields by hand, then drive plays,
 * music and closing.
 */
#include "SoundManager.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "AppTestFolder.h"

namespace {

TEST(SoundManagerTest, AFreshManagerTakesEveryRequestAndPlaysNothing) {
    SoundManager sound;
    EXPECT_EQ(sound.opened, 0);
    EXPECT_EQ(sound.soundVolume, 128);
    EXPECT_EQ(sound.musicVolume, 128);
    sound.musicFiles[kMenuMusic] = "menu.ogg";
    for (int id = 0; id <= 6; ++id) sound.PlaySound(id);
    sound.PlaySound(GameSound::Take);
    sound.PlaySound(-1);
    sound.PlayMusic(kMenuMusic);
    sound.PlayMusic(kRoundMusic);
    EXPECT_EQ(sound.currentMusic, nullptr);
    EXPECT_EQ(sound.availablePlays, 0);
    for (Mix_Chunk* channel : sound.channels) EXPECT_EQ(channel, nullptr);

    // Closing a manager that was never opened changes nothing.
    sound.Close();
    EXPECT_EQ(sound.musicFiles.size(), 1u);
    EXPECT_EQ(sound.opened, 0);
}

TEST(SoundManagerTest, VolumesFollowTheSwitches) {
    SoundManager sound;
    sound.SetSoundVolume(0);
    sound.SetMusicVolume(kMusicVolumeOn);
    EXPECT_EQ(sound.soundVolume, 0);
    EXPECT_EQ(sound.musicVolume, 63);
    sound.SetSoundVolume(kSoundVolumeOn);
    sound.SetMusicVolume(0);
    EXPECT_EQ(sound.soundVolume, 127);
    EXPECT_EQ(sound.musicVolume, 0);

    // Each row holds the two switches, then the volumes they must give, music before sound as in
    // the call: {0, 1, 0, 127} is music off, sound on.
    const struct {
        int musicOn, soundOn, musicVolume, soundVolume;
    } switches[] = {{1, 1, 63, 127}, {0, 1, 0, 127}, {1, 0, 63, 0}, {0, 0, 0, 0}};
    for (const auto& s : switches) {
        sound.ApplySwitches(s.musicOn, s.soundOn);
        EXPECT_EQ(sound.musicVolume, s.musicVolume);
        EXPECT_EQ(sound.soundVolume, s.soundVolume);
    }
}

// A manager as a complete game would open it: SDL's dummy audio driver
// stands in for a sound card.
class OpenedSoundManager : public AppTestFolder {
protected:
    void SetUp() override {
        AppTestFolder::SetUp();
        // SDL picks its audio driver during SDL_Init, so the variable must be set first. After a
        // skip TearDown still runs, with opened never set here.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (SDL_Init(SDL_INIT_AUDIO) != 0 || Mix_OpenAudio(22050, AUDIO_S16SYS, 1, 512) != 0)
            GTEST_SKIP() << "no audio driver: " << SDL_GetError();
        Mix_AllocateChannels(SoundManager::kChannels);
        sound.opened = 1;
        sound.channelCount = 2;
        sound.availablePlays = 5;
        // Mix_QuickLoad_RAW points a chunk at these bytes without copying them, so the buffer must
        // not be resized while the chunks exist.
        silence.assign(2048, 0);
        sound.chunks[static_cast<int>(GameSound::Place)] = Mix_QuickLoad_RAW(silence.data(), silence.size());
        sound.chunks[static_cast<int>(GameSound::Take)] = Mix_QuickLoad_RAW(silence.data(), silence.size());
    }

    void TearDown() override {
        // Closing comes before SDL_Quit, while the audio is still up. A test that closed the
        // manager itself comes here with opened at 0.
        sound.Close();
        SDL_Quit();
        AppTestFolder::TearDown();
    }

    std::vector<Uint8> silence;
    SoundManager sound;
};

TEST_F(OpenedSoundManager, TakesTheFirstFreeChannelWhilePlaysRemain) {
    sound.soundVolume = 127;
    sound.PlaySound(GameSound::Place);
    EXPECT_EQ(sound.channels[0], sound.chunks[2]);
    EXPECT_EQ(sound.availablePlays, 4);
    EXPECT_EQ(Mix_VolumeChunk(sound.chunks[2], -1), 127);

    sound.PlaySound(GameSound::Win);  // no chunk: nothing
    EXPECT_EQ(sound.channels[1], nullptr);
    EXPECT_EQ(sound.availablePlays, 4);

    sound.PlaySound(GameSound::Take);
    EXPECT_EQ(sound.channels[1], sound.chunks[6]);
    sound.PlaySound(GameSound::Take);  // both channels in use stay taken
    // Five plays less the two that found a channel: the refused third costs none.
    EXPECT_EQ(sound.availablePlays, 3);
    EXPECT_EQ(sound.channels[2], nullptr);

    sound.Close();
    EXPECT_EQ(sound.opened, 0);
    EXPECT_TRUE(sound.chunks.empty());
    EXPECT_EQ(sound.channels[0], nullptr);
    EXPECT_EQ(sound.channels[1], nullptr);
}

TEST_F(OpenedSoundManager, RunsOutOfPlays) {
    sound.availablePlays = 1;
    sound.PlaySound(GameSound::Place);
    // Channel 1 is free, but the first sound used the only play.
    sound.PlaySound(GameSound::Take);
    EXPECT_EQ(sound.availablePlays, 0);
    EXPECT_EQ(sound.channels[1], nullptr);
}

// A tenth of a second of silence as a 16-bit mono WAV file.
void WriteSilentWav(const std::string& path) {
    // 22050 / 10 gives 2205 samples of two bytes, 4410 bytes of data.
    const std::uint32_t rate = 22050, samples = rate / 10, dataSize = samples * 2;
    std::string wav = "RIFF";
    auto put32 = [&wav](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) wav += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto put16 = [&wav](std::uint16_t v) {
        wav += static_cast<char>(v & 0xFF);
        wav += static_cast<char>(v >> 8);
    };
    // The RIFF size leaves out the file's first 8 bytes: 4 for WAVE, 24 for the format chunk, 8
    // for the data header, then the samples, 4446 in all.
    put32(36 + dataSize);
    wav += "WAVEfmt ";
    put32(16), put16(1), put16(1), put32(rate), put32(rate * 2), put16(2), put16(16);
    wav += "data";
    put32(dataSize);
    wav += std::string(dataSize, '\0');
    WriteBytes(path, wav);
}

TEST_F(OpenedSoundManager, LoadsAndReplacesTheMusicOfATrack) {
    WriteSilentWav("menu.wav");
    sound.musicFiles[kMenuMusic] = "menu.wav";
    sound.PlayMusic(kMenuMusic);
    EXPECT_NE(sound.currentMusic, nullptr);
    sound.PlayMusic(kRoundMusic);  // no file for it: the menu music stops
    EXPECT_EQ(sound.currentMusic, nullptr);
    sound.musicFiles[kRoundMusic] = "missing.wav";
    sound.PlayMusic(kRoundMusic);
    EXPECT_EQ(sound.currentMusic, nullptr);

    sound.SetMusicVolume(kMusicVolumeOn);
    // Passing -1 reads the mixer's volume without changing it; the setting reaches the mixer even
    // with no music current.
    EXPECT_EQ(Mix_VolumeMusic(-1), kMusicVolumeOn);
}

}  // namespace
