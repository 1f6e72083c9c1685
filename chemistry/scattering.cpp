// X-ray scattering factor tables of the elements, filled on first use.
#include "scattering.hpp"

#include <iostream>
#include <map>
#include "../core/messages.hpp"

namespace vornask {

namespace {

struct OneGaussianRow {
  const char* key;
  float widthT, weightT, widthF, weightF;
};

// Set T: fitted widths and weights; set F: widths with the atomic numbers as weights.
constexpr OneGaussianRow kOneGaussian[] = {
    {"C", 7.10668f, 6.0f, 4.88398f, 6.0f},         {"N", 6.03448f, 5.28737f, 5.084f, 7.0f},
    {"O", 5.17616f, 4.74213f, 4.92866f, 8.0f},     {"NA", 6.58734f, 11.42607f, 3.53009f, 11.0f},
    {"MG", 7.34364f, 12.45197f, 3.11369f, 12.0f},  {"P", 7.48955f, 13.12395f, 2.89121f, 15.0f},
    {"S", 7.05366f, 12.34197f, 3.03431f, 16.0f},   {"K", 7.0936f, 21.48425f, 3.32509f, 19.0f},
    {"CA", 7.47775f, 23.70586f, 3.2537f, 20.0f},   {"FE", 5.96932f, 17.13431f, 3.10464f, 26.0f},
    {"CO", 5.56662f, 15.70905f, 2.95223f, 28.0f},  {"NI", 5.56662f, 15.70905f, 2.95223f, 28.0f},
    {"ZN", 5.56662f, 15.70905f, 2.95223f, 28.0f},  {"X", 4.88284f, 0.0f, 4.88284f, 0.0f},
};

struct KromerMannRow {
  const char* key;
  KromerMann km;
};

// Cromer-Mann coefficients a1-a4, b1-b4, c. Six values sit one float below the nearest float of
// the tabulated decimal and are written with the digits that select that float.
const KromerMannRow kKromerMann[] = {
    {"C", {{2.31f, 1.02f, 1.5886f, 0.865f}, {20.843899f, 10.2075f, 0.5687f, 51.6512f}, 0.2156f}},
    {"N", {{12.2126f, 3.1322f, 2.0125f, 1.1663f}, {0.0057f, 9.8933f, 28.9975f, 0.5826f}, -11.529f}},
    {"O", {{3.0485f, 2.2868f, 1.5463f, 0.867f}, {13.2771f, 5.7011f, 0.3239f, 32.908897f}, 0.2508f}},
    {"F", {{3.5392f, 2.6412f, 1.517f, 1.0243f}, {10.282499f, 4.2944f, 0.2615f, 26.1476f}, 0.2776f}},
    {"NA", {{4.7626f, 3.1736f, 1.2674f, 1.1128f}, {3.285f, 8.842199f, 0.3136f, 129.424f}, 0.676f}},
    {"MG", {{5.4204f, 2.1735f, 1.2269f, 2.3073f}, {2.8275f, 79.2611f, 0.3808f, 7.1937f}, 0.8584f}},
    {"AL", {{6.4202f, 1.9002f, 1.5936f, 1.9646f}, {3.0387f, 0.7426f, 31.5472f, 85.0886f}, 1.1151f}},
    {"P", {{6.4345f, 4.1791f, 1.78f, 1.4908f}, {1.9067f, 27.157f, 0.526f, 68.1645f}, 1.1149f}},
    {"S", {{6.9053f, 5.2034f, 1.4379f, 1.5863f}, {1.4679f, 22.2151f, 0.2536f, 56.172f}, 0.8669f}},
    {"K", {{8.218599f, 7.4398f, 1.0519f, 0.8659f}, {12.7949f, 0.7748f, 213.187f, 41.684097f}, 1.4228f}},
    {"FE", {{11.7695f, 7.3573f, 3.5222f, 2.3045f}, {4.7611f, 0.3072f, 15.3535f, 76.8805f}, 1.0369f}},
    {"X", {{0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, 0.0f}},
};

template <class Value>
Value lookup(const std::map<std::string, Value>& db, const std::string& elt) {
  auto it = db.find(elt);
  if (it != db.end()) return it->second;
  detail::Message(MessageLevel::error) << "Unknown atom " << elt << '\n';
  return db.at("C");
}

}  // namespace

OneGaussianScattering get_A(std::string elt, bool set) {
  // Filled once, under the one-time guard of the static's initialisation, by the first call.
  static const std::map<std::string, OneGaussianScattering> elt_db = [set] {
    std::map<std::string, OneGaussianScattering> db;
    for (const OneGaussianRow& r : kOneGaussian) {
      OneGaussianScattering v;
      v.width = set ? r.widthT : r.widthF;
      v.weight = set ? r.weightT : r.weightF;
      db.emplace(r.key, v);
    }
    return db;
  }();
  return lookup(elt_db, elt);
}

KromerMann get_km(std::string elt) {
  static const std::map<std::string, KromerMann> elt_db = [] {
    std::map<std::string, KromerMann> db;
    for (const KromerMannRow& r : kKromerMann) db.emplace(r.key, r.km);
    return db;
  }();
  return lookup(elt_db, elt);
}

}  // namespace vornask
