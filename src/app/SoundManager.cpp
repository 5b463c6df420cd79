#include "SoundManager.h"

#include <SDL_mixer.h>

#include <NativePath.h>
#include <RegularFile.h>

namespace {

constexpr int kLoopForever = -1;
constexpr int kFadeInMs = 1000;
constexpr int kNoTimeLimit = -1;
// The largest music file read: some ten minutes of high-rate MP3 or Ogg.
constexpr std::size_t kMaxMusicFileBytes = std::size_t(64) << 20;

}  // namespace

SoundManager* SoundManager::singleton = nullptr;

SoundManager::SoundManager() = default;

SoundManager::~SoundManager() {
    Close();
    currentMusic = nullptr;
    for (Mix_Chunk*& channel : channels) channel = nullptr;
}

void SoundManager::Close() {
    if (opened != 1) return;
    if (currentMusic) Mix_FreeMusic(currentMusic);
    currentMusic = nullptr;
    std::string().swap(musicBytes);
    for (int i = 0; i < channelCount && i < kChannels; ++i) channels[i] = nullptr;
    Mix_CloseAudio();
    opened = 0;
    for (auto& entry : chunks)
        if (entry.second) Mix_FreeChunk(entry.second);
    chunks.clear();
    musicFiles.clear();
}

void SoundManager::PlayMusic(int track) {
    if (opened != 1) return;
    if (currentMusic) Mix_FreeMusic(currentMusic);
    currentMusic = nullptr;
    std::string().swap(musicBytes);
    const auto file = musicFiles.find(track);
    if (file == musicFiles.end() || file->second.empty()) return;
    // The mixer is handed the file's bytes, read through the regular-file
    // check, never the path: it would open a FIFO there and wait for ever.
    // It reads them as the music plays, so they are kept until it is freed.
    if (ReadRegularFile(NativePath(file->second.c_str()).c_str(), kMaxMusicFileBytes, &musicBytes) != 1) return;
    SDL_RWops* source = SDL_RWFromConstMem(musicBytes.data(), static_cast<int>(musicBytes.size()));
    if (source) currentMusic = Mix_LoadMUSType_RW(source, MUS_NONE, 1);
    if (currentMusic) Mix_FadeInMusic(currentMusic, kLoopForever, kFadeInMs);
}

void SoundManager::PlaySound(int id) {
    if (opened != 1 || availablePlays <= 0) return;
    const int inUse = channelCount < kChannels ? channelCount : kChannels;
    int channel = 0;
    while (channel < inUse && channels[channel]) ++channel;
    if (channel == inUse) return;
    const auto chunk = chunks.find(id);
    if (chunk == chunks.end() || !chunk->second) return;
    channels[channel] = chunk->second;
    --availablePlays;
    Mix_VolumeChunk(chunk->second, soundVolume);
    Mix_PlayChannelTimed(channel, chunk->second, 0, kNoTimeLimit);
}

void SoundManager::SetMusicVolume(int volume) {
    musicVolume = volume;
    if (opened == 1) Mix_VolumeMusic(musicVolume);
}

void SoundManager::SetSoundVolume(int volume) { soundVolume = volume; }

void SoundManager::ApplySwitches(int musicOn, int soundOn) {
    SetMusicVolume(musicOn ? kMusicVolumeOn : 0);
    SetSoundVolume(soundOn ? kSoundVolumeOn : 0);
}
