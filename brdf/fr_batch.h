#ifndef LOBESCOPE_BRDF_FR_BATCH_H
#define LOBESCOPE_BRDF_FR_BATCH_H

#include <cstddef>
#include <functional>

#include "brdf/brdf.h"
#include "math/pvect.h"

// Many values of one model under one light: fr[i] = model.fr(in, -u[i], (0, 0, 1)) for every
// i < n, u[i] the unit outgoing directions (brdf.h's conventions). Each value is the model's own
// for its direction alone, so the way the batch is shared out never changes a value.
using frBatch = void (*)(brdf& model, const pVect& in, const pVect* u, std::size_t n, float* fr);

// In order, on the calling thread.
void frInOrder(brdf& model, const pVect& in, const pVect* u, std::size_t n, float* fr);

// On every core this process may run on, as far as the model allows (brdf::threads()): on the
// calling thread alone for frThreads::one, on each thread through its own clone for cloned.
// A small batch, or one asked for while another is running, is evaluated on the calling thread.
void frOnAllCores(brdf& model, const pVect& in, const pVect* u, std::size_t n, float* fr);

// The same sharing out for callers whose pairs are not one light and a list of directions (a
// script binding's arrays of pairs, say): job(m, begin, end) evaluates the indices [begin, end)
// with m, the model itself or the clone the thread evaluates on; each index of [0, n) is given to
// one job once, in chunks, on as many threads as frOnAllCores would take, or on the calling
// thread alone where frOnAllCores would. Once the caller's stop token is set (math/stop_token.h)
// no further chunk is started, here or in frOnAllCores, and on the thread that made the token
// workStopped is thrown once the threads have returned; elsewhere the values are incomplete. The
// threads give job no token of their own: a job that looks at the token between pieces of its
// chunk takes the caller's (currentStopToken()) before the batch.
using frChunkJob = std::function<void(brdf& model, std::size_t begin, std::size_t end)>;
void forChunksOnAllCores(brdf& model, std::size_t n, const frChunkJob& job);

// The cores frOnAllCores shares a batch out to: those of the process's CPU affinity mask.
int frBatchThreads();

#endif
