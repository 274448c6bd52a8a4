#include "math/fft.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "utils/cv_error.hpp"

namespace corvane {
namespace {

constexpr double kTwoPi = 6.283185307179586;

std::size_t reverse_low_bits(std::size_t i, int bits) {
  std::size_t reversed = 0;
  for (int b = 0; b < bits; ++b) {
    reversed = (reversed << 1) | (i & 1U);
    i >>= 1;
  }
  return reversed;
}

// The factors e^(-+2 pi i t/n), t < n/2, of one length and direction. Stage len uses
// entry t n/len, whose angle (t n/len)(2 pi/n) is bit for bit the t (2 pi/len) computed
// stage by stage before: both are t times the same power-of-two multiple of 2 pi.
struct Twiddles {
  std::vector<double> cos;
  std::vector<double> sin;
};

Twiddles make_twiddles(std::size_t n, bool forward) {
  const double step = (forward ? -kTwoPi : kTwoPi) / static_cast<double>(n);
  Twiddles w;
  w.cos.resize(n / 2);
  w.sin.resize(n / 2);
  for (std::size_t t = 0; t < n / 2; ++t) {
    w.cos[t] = std::cos(static_cast<double>(t) * step);
    w.sin[t] = std::sin(static_cast<double>(t) * step);
  }
  return w;
}

// Tables are kept per length up to 2^16 points (a megabyte each at most), built once under
// the lock and never changed after, so readers share them without further locking.
constexpr int kLargestCachedBits = 16;

std::shared_ptr<const Twiddles> cached_twiddles(std::size_t n, bool forward) {
  static std::mutex mutex;
  static std::array<std::shared_ptr<const Twiddles>, 2 * (kLargestCachedBits + 1)> tables;
  const auto bits = static_cast<std::size_t>(std::countr_zero(n));
  if (bits > kLargestCachedBits) return std::make_shared<const Twiddles>(make_twiddles(n, forward));
  std::shared_ptr<const Twiddles>& slot = tables[2 * bits + (forward ? 1 : 0)];
  const std::lock_guard<std::mutex> lock(mutex);
  if (!slot) slot = std::make_shared<const Twiddles>(make_twiddles(n, forward));
  return slot;
}

template <Scalar T>
void transform(std::span<Complex<T>> data, bool forward) {
  const std::size_t n = data.size();
  const int bits = std::countr_zero(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = reverse_low_bits(i, bits);
    if (i < j) std::swap(data[i], data[j]);
  }
  const std::shared_ptr<const Twiddles> twiddles = cached_twiddles(n, forward);
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const std::size_t half = len / 2;
    const std::size_t stride = n / len;
    // The factors are plain numbers, so over Dual they never reach the tape.
    for (std::size_t t = 0; t < half; ++t) {
      const double c = twiddles->cos[t * stride];
      const double s = twiddles->sin[t * stride];
      for (std::size_t start = 0; start < n; start += len) {
        Complex<T>& lo = data[start + t];
        Complex<T>& hi = data[start + t + half];
        const T u_re = lo.re;
        const T u_im = lo.im;
        const T x_re = hi.re;
        const T x_im = hi.im;
        // Each output is written as one expression, so over Dual a butterfly records four
        // nodes; in plain numbers the rotated value is the same either way.
        lo.re = u_re + (c * x_re - s * x_im);
        lo.im = u_im + (c * x_im + s * x_re);
        hi.re = u_re - (c * x_re - s * x_im);
        hi.im = u_im - (c * x_im + s * x_re);
      }
    }
  }
}

}  // namespace

template <Scalar T>
void fft_core(std::span<Complex<T>> data, bool forward) {
  if (data.size() <= 1) return;
  if (!std::has_single_bit(data.size())) throw CvError::invalid_value("FFT length must be a power of two");
  transform(data, forward);
}

template <Scalar T>
void ifft(std::span<Complex<T>> data) {
  if (data.size() <= 1) return;
  if (!std::has_single_bit(data.size())) throw CvError::invalid_value("IFFT length must be a power of two");
  transform(data, false);
  const double scale = 1.0 / static_cast<double>(data.size());
  for (auto& z : data) {
    z.re = z.re * scale;
    z.im = z.im * scale;
  }
}

template void fft_core<double>(std::span<Complex<double>>, bool);
template void ifft<double>(std::span<Complex<double>>);
template void fft_core<Dual>(std::span<Complex<Dual>>, bool);
template void ifft<Dual>(std::span<Complex<Dual>>);

}  // namespace corvane
