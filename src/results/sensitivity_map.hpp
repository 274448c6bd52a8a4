// SensitivityMap: a value's derivatives with respect to the market inputs, as parallel
// lists of pillar labels and sensitivities. Pricers fill it from the adjoints of a backward
// sweep and hand it out aggregated: one entry per label, sorted by the label's text, so
// two runs print and sum in the same order whatever order the inputs were visited in.
//
//   auto map = SensitivityMap().with_instrument_keys({"SOFR 1Y", "SOFR 2Y"}).with_values({-95.1, -180.2});
//
// A label is held as a pointer to a string that lives in storage the map keeps alive (its
// own list, or a label table a curve or surface shares): reporting a valuation's inputs
// copies no label, and copies of the map share the strings. A valuation that reports the
// same inputs again may hand over a whole label list laid out before, shared as well.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

class SensitivityMap {
 public:
  // The labels of a map read as a list of strings: valid while the map lives.
  class Keys {
   public:
    class iterator {
     public:
      using iterator_concept = std::random_access_iterator_tag;
      using iterator_category = std::random_access_iterator_tag;
      using value_type = std::string;
      using difference_type = std::ptrdiff_t;
      using reference = const std::string&;
      using pointer = const std::string*;

      iterator() = default;
      explicit iterator(const std::string* const* at) : at_(at) {}
      reference operator*() const { return **at_; }
      pointer operator->() const { return *at_; }
      reference operator[](difference_type n) const { return *at_[n]; }
      iterator& operator++() { ++at_; return *this; }
      iterator operator++(int) { const iterator old = *this; ++at_; return old; }
      iterator& operator--() { --at_; return *this; }
      iterator operator--(int) { const iterator old = *this; --at_; return old; }
      iterator& operator+=(difference_type n) { at_ += n; return *this; }
      iterator& operator-=(difference_type n) { at_ -= n; return *this; }
      friend iterator operator+(iterator it, difference_type n) { return it += n; }
      friend iterator operator+(difference_type n, iterator it) { return it += n; }
      friend iterator operator-(iterator it, difference_type n) { return it -= n; }
      friend difference_type operator-(iterator a, iterator b) { return a.at_ - b.at_; }
      friend bool operator==(iterator, iterator) = default;
      friend std::strong_ordering operator<=>(iterator a, iterator b) { return a.at_ <=> b.at_; }

     private:
      const std::string* const* at_ = nullptr;
    };
    using const_iterator = iterator;
    using value_type = std::string;
    using size_type = std::size_t;

    explicit Keys(const std::vector<const std::string*>& labels) : labels_(&labels) {}
    iterator begin() const { return iterator(labels_->data()); }
    iterator end() const { return iterator(labels_->data() + labels_->size()); }
    std::size_t size() const { return labels_->size(); }
    bool empty() const { return labels_->empty(); }
    const std::string& operator[](std::size_t i) const { return *(*labels_)[i]; }
    const std::string& front() const { return *labels_->front(); }
    const std::string& back() const { return *labels_->back(); }

    friend bool operator==(const Keys& a, const Keys& b);
    friend bool operator==(const Keys& a, const std::vector<std::string>& b);

   private:
    const std::vector<const std::string*>* labels_;
  };

  SensitivityMap() = default;
  // Gives its values' room to the calling thread for value_room, when the thread
  // has none kept.
  ~SensitivityMap() {
    if (values_.capacity() != 0) give_room_back();
  }
  SensitivityMap(const SensitivityMap&) = default;
  SensitivityMap(SensitivityMap&&) noexcept = default;
  SensitivityMap& operator=(const SensitivityMap&) = default;
  SensitivityMap& operator=(SensitivityMap&&) noexcept = default;
  // Labels from a list whose owner keeps it and its strings alive (as with_key_list), with
  // their sensitivities.
  SensitivityMap(std::shared_ptr<const std::vector<const std::string*>> keys, std::vector<double> values)
      : shared_keys_(std::move(keys)), values_(std::move(values)) {}
  // Labels pointing into storage the map is then given to hold (hold_owner), with their
  // sensitivities.
  SensitivityMap(std::vector<const std::string*> keys, std::vector<double> values)
      : keys_(std::move(keys)), values_(std::move(values)) {}

  // Replaces the labels (not extended).
  [[nodiscard]] SensitivityMap with_instrument_keys(std::vector<std::string> keys) &&;
  // Replaces the labels (not extended) with strings held by `owners`, which the map keeps
  // alive; no label is copied.
  [[nodiscard]] SensitivityMap with_shared_keys(std::vector<const std::string*> keys,
                                                std::vector<std::shared_ptr<const void>> owners) &&;
  // Replaces the labels (not extended) with a list whose owner keeps it and its strings
  // alive: neither the list nor a label is copied.
  [[nodiscard]] SensitivityMap with_key_list(std::shared_ptr<const std::vector<const std::string*>> keys) &&;
  // Keeps `owner` alive with the map as well: storage the labels point into. The first few
  // are held in place, without allocating. Replacing the labels drops them.
  void hold_owner(std::shared_ptr<const void> owner);
  // Replaces the sensitivities (not extended).
  [[nodiscard]] SensitivityMap with_values(std::vector<double> values) &&;
  // One entry per distinct label, in ascending byte order of the label; each sensitivity is
  // the sum of its label's entries added in list order from 0.0. Entries past the shorter
  // of the two lists are dropped.
  [[nodiscard]] SensitivityMap aggregate() &&;

  // A list of `size` numbers for the caller to write, each of unspecified value, in the room
  // a map destroyed on the calling thread gave back when there is such room: a valuation
  // that reports every time then allocates no value list once the previous report is
  // gone, nor clears one it overwrites whole.
  [[nodiscard]] static std::vector<double> value_room(std::size_t size);

  Keys instrument_keys() const { return Keys(key_list()); }
  const std::vector<double>& values() const { return values_; }

  // Same label texts and sensitivities, in the same order.
  friend bool operator==(const SensitivityMap& a, const SensitivityMap& b);

 private:
  // The labels are shared_keys_ when set, else keys_.
  std::vector<const std::string*> keys_;
  std::shared_ptr<const std::vector<const std::string*>> shared_keys_;
  // What the labels point into: a valuation's inputs are a few label tables and a spot.
  static constexpr std::size_t kFewOwners = 4;
  std::array<std::shared_ptr<const void>, kFewOwners> few_owners_;
  std::vector<std::shared_ptr<const void>> owners_;
  std::vector<double> values_;

  const std::vector<const std::string*>& key_list() const { return shared_keys_ ? *shared_keys_ : keys_; }
  void give_room_back() noexcept;
};

}  // namespace corvane
