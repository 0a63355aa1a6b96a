// zmath: the math functions both executables call (sin, cos, sincos, tan,
// asin, acos, atan, atan2, sinh, cosh, exp, log, log10, log1p, pow, hypot,
// atan2f, log10f), defined here under their C names so that zoq64 and the
// static zoq32 link these instead of their C libraries', whose last bits
// differ between the two. Only IEEE double arithmetic is used (no x87, no
// FMA, no other math call but the correctly rounded sqrt), so every result
// has the same bits in both builds.
//
// Methods: Cody-Waite reduction by a three-part pi/2 (exact big-integer
// reduction by the bits of 2/pi for huge or hard arguments), kernels from a
// table of sin and cos at j/64 and short series; exp by 2^(j/128) tables; log by a table of log(j/128) and
// a series in u = f/F kept in double-double; pow as exp(y log x) in
// double-double; atan by a table of atan(j/32). Errors stay near 0.5 ulp.
// Results are errno-free; special values follow C's Annex F.
#include <cstdint>

// clang-format off
namespace {

// exp: 2^(j/128), j = 0..127, hi and lo
const double kExp2Tab[128][2] = {
  {0x1.0000000000000p+0, 0x0.0p+0},
  {0x1.0163da9fb3335p+0, 0x1.b61299ab8cdb7p-54},
  {0x1.02c9a3e778061p+0, -0x1.19083535b085dp-56},
  {0x1.04315e86e7f85p+0, -0x1.0a31c1977c96ep-54},
  {0x1.059b0d3158574p+0, 0x1.d73e2a475b465p-55},
  {0x1.0706b29ddf6dep+0, -0x1.c91dfe2b13c27p-55},
  {0x1.0874518759bc8p+0, 0x1.186be4bb284ffp-57},
  {0x1.09e3ecac6f383p+0, 0x1.1487818316136p-54},
  {0x1.0b5586cf9890fp+0, 0x1.8a62e4adc610bp-54},
  {0x1.0cc922b7247f7p+0, 0x1.01edc16e24f71p-54},
  {0x1.0e3ec32d3d1a2p+0, 0x1.03a1727c57b53p-59},
  {0x1.0fb66affed31bp+0, -0x1.b9bedc44ebd7bp-57},
  {0x1.11301d0125b51p+0, -0x1.6c51039449b3ap-54},
  {0x1.12abdc06c31ccp+0, -0x1.1b514b36ca5c7p-58},
  {0x1.1429aaea92de0p+0, -0x1.32fbf9af1369ep-54},
  {0x1.15a98c8a58e51p+0, 0x1.2406ab9eeab0ap-55},
  {0x1.172b83c7d517bp+0, -0x1.19041b9d78a76p-55},
  {0x1.18af9388c8deap+0, -0x1.11023d1970f6cp-54},
  {0x1.1a35beb6fcb75p+0, 0x1.e5b4c7b4968e4p-55},
  {0x1.1bbe084045cd4p+0, -0x1.95386352ef607p-54},
  {0x1.1d4873168b9aap+0, 0x1.e016e00a2643cp-54},
  {0x1.1ed5022fcd91dp+0, -0x1.1df98027bb78cp-54},
  {0x1.2063b88628cd6p+0, 0x1.dc775814a8495p-55},
  {0x1.21f49917ddc96p+0, 0x1.2a97e9494a5eep-55},
  {0x1.2387a6e756238p+0, 0x1.9b07eb6c70573p-54},
  {0x1.251ce4fb2a63fp+0, 0x1.ac155bef4f4a4p-55},
  {0x1.26b4565e27cddp+0, 0x1.2bd339940e9d9p-55},
  {0x1.284dfe1f56381p+0, -0x1.a4c3a8c3f0d7ep-54},
  {0x1.29e9df51fdee1p+0, 0x1.612e8afad1255p-55},
  {0x1.2b87fd0dad990p+0, -0x1.10adcd6381aa4p-59},
  {0x1.2d285a6e4030bp+0, 0x1.0024754db41d5p-54},
  {0x1.2ecafa93e2f56p+0, 0x1.1ca0f45d52383p-56},
  {0x1.306fe0a31b715p+0, 0x1.6f46ad23182e4p-55},
  {0x1.32170fc4cd831p+0, 0x1.a9ce78e18047cp-55},
  {0x1.33c08b26416ffp+0, 0x1.32721843659a6p-54},
  {0x1.356c55f929ff1p+0, -0x1.b5cee5c4e4628p-55},
  {0x1.371a7373aa9cbp+0, -0x1.63aeabf42eae2p-54},
  {0x1.38cae6d05d866p+0, -0x1.e958d3c9904bdp-54},
  {0x1.3a7db34e59ff7p+0, -0x1.5e436d661f5e3p-56},
  {0x1.3c32dc313a8e5p+0, -0x1.efff8375d29c3p-54},
  {0x1.3dea64c123422p+0, 0x1.ada0911f09ebcp-55},
  {0x1.3fa4504ac801cp+0, -0x1.7d023f956f9f3p-54},
  {0x1.4160a21f72e2ap+0, -0x1.ef3691c309278p-58},
  {0x1.431f5d950a897p+0, -0x1.1c7dde35f7999p-55},
  {0x1.44e086061892dp+0, 0x1.89b7a04ef80d0p-59},
  {0x1.46a41ed1d0057p+0, 0x1.c944bd1648a76p-54},
  {0x1.486a2b5c13cd0p+0, 0x1.3c1a3b69062f0p-56},
  {0x1.4a32af0d7d3dep+0, 0x1.9cb62f3d1be56p-54},
  {0x1.4bfdad5362a27p+0, 0x1.d4397afec42e2p-56},
  {0x1.4dcb299fddd0dp+0, 0x1.8ecdbbc6a7833p-54},
  {0x1.4f9b2769d2ca7p+0, -0x1.4b309d25957e3p-54},
  {0x1.516daa2cf6642p+0, -0x1.f768569bd93efp-55},
  {0x1.5342b569d4f82p+0, -0x1.07abe1db13cadp-55},
  {0x1.551a4ca5d920fp+0, -0x1.d689cefede59bp-55},
  {0x1.56f4736b527dap+0, 0x1.9bb2c011d93adp-54},
  {0x1.58d12d497c7fdp+0, 0x1.295e15b9a1de8p-55},
  {0x1.5ab07dd485429p+0, 0x1.6324c054647adp-54},
  {0x1.5c9268a5946b7p+0, 0x1.c4b1b816986a2p-60},
  {0x1.5e76f15ad2148p+0, 0x1.ba6f93080e65ep-54},
  {0x1.605e1b976dc09p+0, -0x1.3e2429b56de47p-54},
  {0x1.6247eb03a5585p+0, -0x1.383c17e40b497p-54},
  {0x1.6434634ccc320p+0, -0x1.c483c759d8933p-55},
  {0x1.6623882552225p+0, -0x1.bb60987591c34p-54},
  {0x1.68155d44ca973p+0, 0x1.038ae44f73e65p-57},
  {0x1.6a09e667f3bcdp+0, -0x1.bdd3413b26456p-54},
  {0x1.6c012750bdabfp+0, -0x1.2895667ff0b0dp-56},
  {0x1.6dfb23c651a2fp+0, -0x1.bbe3a683c88abp-57},
  {0x1.6ff7df9519484p+0, -0x1.83c0f25860ef6p-55},
  {0x1.71f75e8ec5f74p+0, -0x1.16e4786887a99p-55},
  {0x1.73f9a48a58174p+0, -0x1.0a8d96c65d53cp-54},
  {0x1.75feb564267c9p+0, -0x1.0245957316dd3p-54},
  {0x1.780694fde5d3fp+0, 0x1.866b80a02162dp-54},
  {0x1.7a11473eb0187p+0, -0x1.41577ee04992fp-55},
  {0x1.7c1ed0130c132p+0, 0x1.f124cd1164dd6p-54},
  {0x1.7e2f336cf4e62p+0, 0x1.05d02ba15797ep-56},
  {0x1.80427543e1a12p+0, -0x1.27c86626d972bp-54},
  {0x1.82589994cce13p+0, -0x1.d4c1dd41532d8p-54},
  {0x1.8471a4623c7adp+0, -0x1.8d684a341cdfbp-55},
  {0x1.868d99b4492edp+0, -0x1.fc6f89bd4f6bap-54},
  {0x1.88ac7d98a6699p+0, 0x1.994c2f37cb53ap-54},
  {0x1.8ace5422aa0dbp+0, 0x1.6e9f156864b27p-54},
  {0x1.8cf3216b5448cp+0, -0x1.0d55e32e9e3aap-56},
  {0x1.8f1ae99157736p+0, 0x1.5cc13a2e3976cp-55},
  {0x1.9145b0b91ffc6p+0, -0x1.dd6792e582524p-54},
  {0x1.93737b0cdc5e5p+0, -0x1.75fc781b57ebcp-57},
  {0x1.95a44cbc8520fp+0, -0x1.64b7c96a5f039p-56},
  {0x1.97d829fde4e50p+0, -0x1.d185b7c1b85d1p-54},
  {0x1.9a0f170ca07bap+0, -0x1.173bd91cee632p-54},
  {0x1.9c49182a3f090p+0, 0x1.c7c46b071f2bep-56},
  {0x1.9e86319e32323p+0, 0x1.824ca78e64c6ep-56},
  {0x1.a0c667b5de565p+0, -0x1.359495d1cd533p-54},
  {0x1.a309bec4a2d33p+0, 0x1.6305c7ddc36abp-54},
  {0x1.a5503b23e255dp+0, -0x1.d2f6edb8d41e1p-54},
  {0x1.a799e1330b358p+0, 0x1.bcb7ecac563c7p-54},
  {0x1.a9e6b5579fdbfp+0, 0x1.0fac90ef7fd31p-54},
  {0x1.ac36bbfd3f37ap+0, -0x1.f9234cae76cd0p-55},
  {0x1.ae89f995ad3adp+0, 0x1.7a1cd345dcc81p-54},
  {0x1.b0e07298db666p+0, -0x1.bdef54c80e425p-54},
  {0x1.b33a2b84f15fbp+0, -0x1.2805e3084d708p-57},
  {0x1.b59728de5593ap+0, -0x1.c71dfbbba6de3p-54},
  {0x1.b7f76f2fb5e47p+0, -0x1.5584f7e54ac3bp-56},
  {0x1.ba5b030a1064ap+0, -0x1.efcd30e54292ep-54},
  {0x1.bcc1e904bc1d2p+0, 0x1.23dd07a2d9e84p-55},
  {0x1.bf2c25bd71e09p+0, -0x1.efdca3f6b9c73p-54},
  {0x1.c199bdd85529cp+0, 0x1.11065895048ddp-55},
  {0x1.c40ab5fffd07ap+0, 0x1.b4537e083c60ap-54},
  {0x1.c67f12e57d14bp+0, 0x1.2884dff483cadp-54},
  {0x1.c8f6d9406e7b5p+0, 0x1.1acbc48805c44p-56},
  {0x1.cb720dcef9069p+0, 0x1.503cbd1e949dbp-56},
  {0x1.cdf0b555dc3fap+0, -0x1.dd83b53829d72p-55},
  {0x1.d072d4a07897cp+0, -0x1.cbc3743797a9cp-54},
  {0x1.d2f87080d89f2p+0, -0x1.d487b719d8578p-54},
  {0x1.d5818dcfba487p+0, 0x1.2ed02d75b3707p-55},
  {0x1.d80e316c98398p+0, -0x1.11ec18beddfe8p-54},
  {0x1.da9e603db3285p+0, 0x1.c2300696db532p-54},
  {0x1.dd321f301b460p+0, 0x1.2da5778f018c3p-54},
  {0x1.dfc97337b9b5fp+0, -0x1.1a5cd4f184b5cp-54},
  {0x1.e264614f5a129p+0, -0x1.7b627817a1496p-54},
  {0x1.e502ee78b3ff6p+0, 0x1.39e8980a9cc8fp-55},
  {0x1.e7a51fbc74c83p+0, 0x1.2d522ca0c8de2p-54},
  {0x1.ea4afa2a490dap+0, -0x1.e9c23179c2893p-54},
  {0x1.ecf482d8e67f1p+0, -0x1.c93f3b411ad8cp-54},
  {0x1.efa1bee615a27p+0, 0x1.dc7f486a4b6b0p-54},
  {0x1.f252b376bba97p+0, 0x1.3a1a5bf0d8e43p-54},
  {0x1.f50765b6e4540p+0, 0x1.9d3e12dd8a18bp-54},
  {0x1.f7bfdad9cbe14p+0, -0x1.dbb12d006350ap-54},
  {0x1.fa7c1819e90d8p+0, 0x1.74853f3a5931ep-55},
  {0x1.fd3c22b8f71f1p+0, 0x1.2eb74966579e7p-57},
};
// sin(j/64) and cos(j/64), j = 0..51, each as hi and lo
constexpr double kSinCosTab[52][4] = {
  {0x0.0p+0, 0x0.0p+0, 0x1.0000000000000p+0, 0x0.0p+0},
  {0x1.fffaaaaeeeed5p-7, -0x1.2ab639a9f0776p-63, 0x1.fff000155549fp-1, 0x1.28a28a03a5ef3p-55},
  {0x1.ffeaaaeeee86fp-6, -0x1.cd406fb224ae2p-60, 0x1.ffc00155527d3p-1, -0x1.3b54492d89b5bp-55},
  {0x1.7fdc01032fba9p-5, -0x1.599bdf46e997ap-59, 0x1.ff7006bfdf99fp-1, -0x1.8b3b560648d5fp-56},
  {0x1.ffaaaeeed4edbp-5, -0x1.2d16d32684b69p-59, 0x1.ff0015549f4d3p-1, 0x1.328387b99426fp-55},
  {0x1.3facb12d1755bp-4, -0x1.921915299468bp-58, 0x1.fe7034129ef6fp-1, -0x1.cbf4337c96f97p-57},
  {0x1.7f701032550e4p-4, 0x1.afc2d1800501ap-60, 0x1.fdc06bf7e6b9bp-1, 0x1.31902b535f8dbp-55},
  {0x1.bf1b78568391dp-4, 0x1.e91841dea4cc8p-58, 0x1.fcf0c800e99b1p-1, 0x1.ea3d786d186acp-57},
  {0x1.feaaeee86ee36p-4, -0x1.afcb2bcc6f03bp-59, 0x1.fc015527d5bd3p-1, 0x1.b68f35094efb8p-55},
  {0x1.1f0d3d7afceafp-3, -0x1.6ef95099769a5p-57, 0x1.faf22263c4bd3p-1, -0x1.52ace133a2769p-58},
  {0x1.3eb312c5d66cbp-3, 0x1.47d666b66cb91p-57, 0x1.f9c340a7cc428p-1, 0x1.c5b6b063b7462p-55},
  {0x1.5e44fcfa126f3p-3, -0x1.6f443063f89b6p-57, 0x1.f874c2e1eecf6p-1, -0x1.c6514e1332b16p-55},
  {0x1.7dc102fbaf2b5p-3, 0x1.5ab50e23c97c3p-59, 0x1.f706bdf9ece1cp-1, -0x1.698c80c36dcb4p-55},
  {0x1.9d252d0cec312p-3, 0x1.9c43d80b1137dp-58, 0x1.f57948cff6797p-1, 0x1.e3a0d3e03b1d4p-57},
  {0x1.bc6f84edc6199p-3, 0x1.9c1a56a7b0cabp-57, 0x1.f3cc7c3b3d16ep-1, -0x1.21a3ad28a3494p-57},
  {0x1.db9e15fb5a5d0p-3, -0x1.32e20d6cc6fc2p-57, 0x1.f20073086649fp-1, 0x1.b940416c1984bp-56},
  {0x1.faaeed4f31577p-3, -0x1.15d88508e32b8p-57, 0x1.f01549f7deea1p-1, 0x1.d3c1e99e5cafdp-55},
  {0x1.0cd00cef36436p-2, -0x1.9fb0a0c93e2b4p-56, 0x1.ee0b1fbc0f11cp-1, -0x1.bfd2380bbc3b1p-59},
  {0x1.1c37d64c6b876p-2, 0x1.46076fe0dcff4p-56, 0x1.ebe214f76efa8p-1, -0x1.02f9f12ba543ep-55},
  {0x1.2b8ddc43eb49fp-2, 0x1.1553899f2d807p-57, 0x1.e99a4c3a7cd83p-1, -0x1.2264b1bc53ce8p-55},
  {0x1.3ad129769d3d8p-2, 0x1.03d550487839ap-63, 0x1.e733ea0193d40p-1, -0x1.6428b3546ce13p-55},
  {0x1.4a00c9b0f3d20p-2, 0x1.823ba6bb08eadp-56, 0x1.e4af14b2a449cp-1, -0x1.68ca02e8a6833p-55},
  {0x1.591bc9fa2f597p-2, 0x1.7c74bac3fe0cbp-57, 0x1.e20bf49acd6c1p-1, -0x1.660aec7ef636bp-58},
  {0x1.682138a38d7f7p-2, -0x1.d889202444aadp-56, 0x1.df4ab3ebd875ep-1, -0x1.e2d8a7e6736c4p-55},
  {0x1.7710255764214p-2, -0x1.6ead7314bb6cep-57, 0x1.dc6b7eb995912p-1, 0x1.4b364776dcd35p-58},
  {0x1.85e7a12826949p-2, 0x1.8a40e9b5face0p-56, 0x1.d96e82f71a9dcp-1, 0x1.ff61bd5d2039dp-55},
  {0x1.94a6be9f546c5p-2, -0x1.69ce13e683f58p-56, 0x1.d653f073e4040p-1, -0x1.76236434bec37p-55},
  {0x1.a34c91cc50ccap-2, -0x1.a310e3b50cecdp-58, 0x1.d31bf8d8d7c06p-1, 0x1.e60dd3089cbddp-56},
  {0x1.b1d8305321617p-2, -0x1.ae242cb99f519p-56, 0x1.cfc6cfa52ad9fp-1, 0x1.8b5b5508f2a0dp-55},
  {0x1.c048b17b140a3p-2, 0x1.19fe6757e9fa7p-57, 0x1.cc54aa2b2972ep-1, 0x1.4ee162ba83a98p-57},
  {0x1.ce9d2e3d4a51fp-2, -0x1.2fc8a12dae298p-57, 0x1.c8c5bf8ce1a84p-1, 0x1.ab3d1a1590123p-56},
  {0x1.dcd4c15329c9ap-2, 0x1.0d4c6e171fd9ap-56, 0x1.c51a48b8b175ep-1, -0x1.1bbb43b9aa880p-57},
  {0x1.eaee8744b05f0p-2, -0x1.789b43c9b027dp-58, 0x1.c1528065b7d50p-1, -0x1.892111312e828p-55},
  {0x1.f8e99e76abc97p-2, 0x1.9d950af2d00a3p-58, 0x1.bd6ea310294f5p-1, 0x1.31bbcc88c109dp-56},
  {0x1.0362939c69955p-1, -0x1.2d8cd78397b01p-55, 0x1.b96eeef58840ep-1, 0x1.45a3cc78fade0p-58},
  {0x1.0a4021e9e1001p-1, -0x1.6f643a13914f6p-55, 0x1.b553a410c104ep-1, 0x1.8ff7947027a15p-58},
  {0x1.110d0c4b69c3bp-1, 0x1.d918998809981p-55, 0x1.b11d04162a4c6p-1, 0x1.1dd561efbc0c2p-56},
  {0x1.17c8e5f2eedb0p-1, 0x1.35e57102e2488p-57, 0x1.accb526f69de5p-1, 0x1.8fb6a8dd6b6ccp-55},
  {0x1.1e7343236574cp-1, 0x1.22a3fa4f41d5ap-56, 0x1.a85ed4373e02dp-1, 0x1.9be06385ec792p-57},
  {0x1.250bb93788bbbp-1, 0x1.ea3d02457bccep-56, 0x1.a3d7d0352bdcfp-1, -0x1.68dbaeca19669p-55},
  {0x1.2b91dea88421ep-1, -0x1.fa371db216ab0p-55, 0x1.9f368ed912f85p-1, -0x1.1d200c5791606p-55},
  {0x1.32054b148bc4fp-1, 0x1.f6b42095a135bp-55, 0x1.9a7b5a36a6514p-1, 0x1.722cfcc9fa7a9p-55},
  {0x1.386597456282bp-1, -0x1.10fada93b07a8p-56, 0x1.95a67e00cb1fdp-1, -0x1.0befda21f862dp-55},
  {0x1.3eb25d36cd53ap-1, -0x1.be570e1570fc0p-58, 0x1.90b84784ddaf7p-1, -0x1.0feb10ab93b87p-56},
  {0x1.44eb381cf386bp-1, -0x1.3ed6c1e6a5505p-55, 0x1.8bb105a5dc900p-1, 0x1.863e03e9474c1p-55},
  {0x1.4b0fc46aab761p-1, 0x1.0da05738cc59cp-61, 0x1.869108d77a6c6p-1, 0x1.338ffe2bfe9ddp-56},
  {0x1.511f9fd7b351cp-1, -0x1.5c0e861c48831p-55, 0x1.8158a31916d5dp-1, -0x1.de8b90b8228dep-57},
  {0x1.571a6966d59b3p-1, 0x1.c843b4d0fb197p-58, 0x1.7c0827f09e54fp-1, -0x1.c73d6d72aee68p-57},
  {0x1.5cffc16bf8f0dp-1, 0x1.96cb370eb578ap-55, 0x1.769fec655211fp-1, -0x1.827d5cf8c68c5p-57},
  {0x1.62cf49921ac79p-1, -0x1.edd9855b6241ap-55, 0x1.712046fa77678p-1, 0x1.425b0a5029c81p-55},
  {0x1.6888a4e134b2fp-1, -0x1.6b7d37644d5e6p-55, 0x1.6b898fa9efb5dp-1, 0x1.15ac786ccf4b2p-56},
  {0x1.6e2b77c40bde1p-1, -0x1.0e729857fad53p-56, 0x1.65dc1fdeb8cbap-1, -0x1.97c1b47337c77p-58},
};
// log: F = j/128, j = 90..182; F, log F hi (a multiple of 2^-42), lo
const double kLogTab[93][3] = {
  {0x1.6800000000000p-1, -0x1.68ac83e9c7000p-2, 0x1.7af966c548a30p-44},
  {0x1.6c00000000000p-1, -0x1.5d5bddf596000p-2, 0x1.a0b2a08a465dcp-47},
  {0x1.7000000000000p-1, -0x1.522ae0738a000p-2, -0x1.ebe708164c759p-45},
  {0x1.7400000000000p-1, -0x1.4718dc271c000p-2, -0x1.06c18fb4c14c5p-44},
  {0x1.7800000000000p-1, -0x1.3c25277333000p-2, -0x1.83b54b606bd5cp-46},
  {0x1.7c00000000000p-1, -0x1.314f1e1d36000p-2, 0x1.8e27ad3213cb8p-45},
  {0x1.8000000000000p-1, -0x1.269621134e000p-2, 0x1.1b61f10522625p-44},
  {0x1.8400000000000p-1, -0x1.1bf99635a7000p-2, 0x1.1ac89575c2125p-44},
  {0x1.8800000000000p-1, -0x1.1178e8227e000p-2, -0x1.1ef78ce2d07f2p-44},
  {0x1.8c00000000000p-1, -0x1.07138604d6000p-2, 0x1.e76324e912b17p-44},
  {0x1.9000000000000p-1, -0x1.f991c6cb3c000p-3, 0x1.90d04cd7cc834p-44},
  {0x1.9400000000000p-1, -0x1.e530effe72000p-3, 0x1.fdbdbb13f7c18p-44},
  {0x1.9800000000000p-1, -0x1.d1037f2656000p-3, 0x1.84a7e75b6f6e4p-47},
  {0x1.9c00000000000p-1, -0x1.bd087383be000p-3, 0x1.d4bc4595412b6p-45},
  {0x1.a000000000000p-1, -0x1.a93ed3c8ae000p-3, 0x1.8724350562169p-45},
  {0x1.a400000000000p-1, -0x1.95a5adcf70000p-3, -0x1.7f22858a0ff6fp-47},
  {0x1.a800000000000p-1, -0x1.823c16551a000p-3, -0x1.e0ddb9a631e83p-46},
  {0x1.ac00000000000p-1, -0x1.6f0128b756000p-3, -0x1.577390d31ef0fp-44},
  {0x1.b000000000000p-1, -0x1.5bf406b544000p-3, 0x1.27023eb68981cp-46},
  {0x1.b400000000000p-1, -0x1.4913d8333c000p-3, 0x1.53e43558124c4p-44},
  {0x1.b800000000000p-1, -0x1.365fcb015a000p-3, 0x1.fd3a0afb9691bp-44},
  {0x1.bc00000000000p-1, -0x1.23d712a49c000p-3, -0x1.00d238fd3df5cp-46},
  {0x1.c000000000000p-1, -0x1.1178e8227e000p-3, -0x1.1ef78ce2d07f2p-45},
  {0x1.c400000000000p-1, -0x1.fe89139dbc000p-4, -0x1.56594d82f7a82p-44},
  {0x1.c800000000000p-1, -0x1.da72763844000p-4, -0x1.a89401fa71733p-46},
  {0x1.cc00000000000p-1, -0x1.b6ac88dad4000p-4, -0x1.b1bdff50225c7p-44},
  {0x1.d000000000000p-1, -0x1.9335e5d594000p-4, -0x1.3115c3abd47dap-45},
  {0x1.d400000000000p-1, -0x1.700d30aeac000p-4, -0x1.c1e8da99ded32p-49},
  {0x1.d800000000000p-1, -0x1.4d3115d208000p-4, 0x1.53a2582f4e1efp-48},
  {0x1.dc00000000000p-1, -0x1.2aa04a4470000p-4, -0x1.7a48ba8b1cb41p-44},
  {0x1.e000000000000p-1, -0x1.08598b59e4000p-4, 0x1.7e5dd7009902cp-46},
  {0x1.e400000000000p-1, -0x1.ccb73cddd8000p-5, -0x1.965c36e09f5fep-44},
  {0x1.e800000000000p-1, -0x1.894aa149f8000p-5, -0x1.9a19a8be97661p-44},
  {0x1.ec00000000000p-1, -0x1.466aed42e0000p-5, 0x1.c167375bdfd28p-45},
  {0x1.f000000000000p-1, -0x1.0415d89e78000p-5, 0x1.dddc7f461c516p-44},
  {0x1.f400000000000p-1, -0x1.8492528c90000p-6, 0x1.aa0ba325a0c34p-45},
  {0x1.f800000000000p-1, -0x1.0205658930000p-6, -0x1.611d27c8e8417p-44},
  {0x1.fc00000000000p-1, -0x1.0101575880000p-7, -0x1.bce251998b506p-44},
  {0x1.0000000000000p+0, 0x0.0p+0, 0x0.0p+0},
  {0x1.0200000000000p+0, 0x1.fe02a6b100000p-8, 0x1.9e23f0dda40e4p-46},
  {0x1.0400000000000p+0, 0x1.fc0a8b0fc0000p-7, 0x1.f1e7cf6d3a69cp-50},
  {0x1.0600000000000p+0, 0x1.7b91b07d60000p-6, -0x1.3b955b602ace4p-44},
  {0x1.0800000000000p+0, 0x1.f829b0e780000p-6, 0x1.980267c7e09e4p-45},
  {0x1.0a00000000000p+0, 0x1.39e87b9fe8000p-5, 0x1.eafd480ad9015p-44},
  {0x1.0c00000000000p+0, 0x1.77458f6330000p-5, -0x1.181dce586af09p-44},
  {0x1.0e00000000000p+0, 0x1.b42dd71198000p-5, -0x1.c827ae5d6704cp-46},
  {0x1.1000000000000p+0, 0x1.f0a30c0118000p-5, -0x1.d599e83368e91p-45},
  {0x1.1200000000000p+0, 0x1.16536eea38000p-4, -0x1.47c5e768fa309p-46},
  {0x1.1400000000000p+0, 0x1.341d7961bc000p-4, 0x1.1d09299837610p-44},
  {0x1.1600000000000p+0, 0x1.51b073f060000p-4, 0x1.83f69278e686ap-44},
  {0x1.1800000000000p+0, 0x1.6f0d28ae58000p-4, -0x1.4b4641b664613p-44},
  {0x1.1a00000000000p+0, 0x1.8c345d6318000p-4, 0x1.b20f5acb42a66p-44},
  {0x1.1c00000000000p+0, 0x1.a926d3a4ac000p-4, 0x1.563650bd22a9cp-44},
  {0x1.1e00000000000p+0, 0x1.c5e548f5bc000p-4, 0x1.d0c57585fbe06p-46},
  {0x1.2000000000000p+0, 0x1.e27076e2b0000p-4, -0x1.a342c2af0003cp-45},
  {0x1.2200000000000p+0, 0x1.fec9131dc0000p-4, -0x1.54555d1ae6607p-44},
  {0x1.2400000000000p+0, 0x1.0d77e7cd08000p-3, 0x1.cb2cd2ee2f482p-44},
  {0x1.2600000000000p+0, 0x1.1b72ad52f6000p-3, 0x1.e80a41811a396p-45},
  {0x1.2800000000000p+0, 0x1.29552f8200000p-3, -0x1.5b967f4471dfcp-44},
  {0x1.2a00000000000p+0, 0x1.371fc201e8000p-3, 0x1.ee8779b2d8abcp-44},
  {0x1.2c00000000000p+0, 0x1.44d2b6ccb8000p-3, -0x1.70cc16135783cp-46},
  {0x1.2e00000000000p+0, 0x1.526e5e3a1c000p-3, -0x1.790ba37fc5238p-44},
  {0x1.3000000000000p+0, 0x1.5ff3070a7a000p-3, -0x1.8586f183bebf2p-44},
  {0x1.3200000000000p+0, 0x1.6d60fe719e000p-3, -0x1.bc6e557134767p-44},
  {0x1.3400000000000p+0, 0x1.7ab890210e000p-3, -0x1.bdb9072534a58p-45},
  {0x1.3600000000000p+0, 0x1.87fa06520c000p-3, 0x1.22120401202fcp-44},
  {0x1.3800000000000p+0, 0x1.9525a9cf46000p-3, -0x1.297137d9f158fp-44},
  {0x1.3a00000000000p+0, 0x1.a23bc1fe2c000p-3, -0x1.539cd91dc9f0bp-44},
  {0x1.3c00000000000p+0, 0x1.af3c94e80c000p-3, -0x1.a4e633fcd9066p-52},
  {0x1.3e00000000000p+0, 0x1.bc286742d8000p-3, 0x1.9ac53f39d121cp-44},
  {0x1.4000000000000p+0, 0x1.c8ff7c79aa000p-3, -0x1.7794f689f8434p-45},
  {0x1.4200000000000p+0, 0x1.d5c216b4fc000p-3, -0x1.1ba91bbca681bp-45},
  {0x1.4400000000000p+0, 0x1.e27076e2b0000p-3, -0x1.a342c2af0003cp-44},
  {0x1.4600000000000p+0, 0x1.ef0adcbdc6000p-3, -0x1.b26b79c86af24p-45},
  {0x1.4800000000000p+0, 0x1.fb9186d5e4000p-3, -0x1.d572aab993c87p-47},
  {0x1.4a00000000000p+0, 0x1.0402594b4d000p-2, 0x1.036b89ef42d7fp-48},
  {0x1.4c00000000000p+0, 0x1.0a324e2739000p-2, 0x1.c6bee7ef4030ep-47},
  {0x1.4e00000000000p+0, 0x1.1058bf9ae5000p-2, -0x1.4ab9d817d52cdp-44},
  {0x1.5000000000000p+0, 0x1.1675cababa000p-2, 0x1.8380e731f55c4p-44},
  {0x1.5200000000000p+0, 0x1.1c898c169a000p-2, -0x1.81410e5c62affp-44},
  {0x1.5400000000000p+0, 0x1.22941fbcf8000p-2, -0x1.a6976f5eb0963p-44},
  {0x1.5600000000000p+0, 0x1.2895a13de8000p-2, 0x1.a8d7ad24c13f0p-44},
  {0x1.5800000000000p+0, 0x1.2e8e2bae12000p-2, -0x1.67b1e99b72bd8p-45},
  {0x1.5a00000000000p+0, 0x1.347dd9a988000p-2, -0x1.5594dd4c58092p-45},
  {0x1.5c00000000000p+0, 0x1.3a64c55694000p-2, 0x1.7a71cbcd735d0p-44},
  {0x1.5e00000000000p+0, 0x1.404308686a000p-2, 0x1.f8ef43049f7d3p-44},
  {0x1.6000000000000p+0, 0x1.4618bc21c6000p-2, -0x1.3d82f484c84ccp-46},
  {0x1.6200000000000p+0, 0x1.4be5f95778000p-2, -0x1.d7c92cd9ad824p-44},
  {0x1.6400000000000p+0, 0x1.51aad872e0000p-2, -0x1.f4bd8db0a7cc1p-44},
  {0x1.6600000000000p+0, 0x1.5767717456000p-2, -0x1.64ead9524d7cap-44},
  {0x1.6800000000000p+0, 0x1.5d1bdbf581000p-2, -0x1.8d6bdc9c7c238p-44},
  {0x1.6a00000000000p+0, 0x1.62c82f2b9c000p-2, 0x1.e54bdbd7c8a98p-44},
  {0x1.6c00000000000p+0, 0x1.686c81e9b1000p-2, 0x1.2bb110af84054p-44},
};
// atan(j/32), j = 0..32, hi and lo
const double kAtanTab[33][2] = {
  {0x0.0p+0, 0x0.0p+0},
  {0x1.ffd55bba97625p-6, -0x1.5ec431444912cp-60},
  {0x1.ff55bb72cfdeap-5, -0x1.c934d86d23f1dp-60},
  {0x1.7ee182602f10fp-4, -0x1.cfb654c0c3d98p-58},
  {0x1.fd5ba9aac2f6ep-4, -0x1.cd37686760c17p-59},
  {0x1.3d6eee8c6626cp-3, 0x1.61a3b0ce9281bp-57},
  {0x1.7b97b4bce5b02p-3, 0x1.347b0b4f881cap-58},
  {0x1.b90d7529260a2p-3, 0x1.17b10d2e0e5abp-61},
  {0x1.f5b75f92c80ddp-3, 0x1.8ab6e3cf7afbdp-57},
  {0x1.18bf5a30bf178p-2, 0x1.30ca4748b1bf9p-57},
  {0x1.362773707ebccp-2, -0x1.963a544b672d8p-57},
  {0x1.530ad9951cd4ap-2, -0x1.2566480884082p-57},
  {0x1.6f61941e4def1p-2, -0x1.c63aae6f6e918p-56},
  {0x1.8b24d394a1b25p-2, 0x1.b6d0ba3748fa8p-56},
  {0x1.a64eec3cc23fdp-2, -0x1.24dec1b50b7ffp-56},
  {0x1.c0db4c94ec9f0p-2, -0x1.cc1ce70934c34p-56},
  {0x1.dac670561bb4fp-2, 0x1.a2b7f222f65e2p-56},
  {0x1.f40dd0b541418p-2, -0x1.a3992dc382a23p-57},
  {0x1.0657e94db30d0p-1, -0x1.d5b495f6349e6p-56},
  {0x1.1255d9bfbd2a9p-1, -0x1.2bdaee1c0ee35p-58},
  {0x1.1e00babdefeb4p-1, -0x1.928df287a668fp-58},
  {0x1.2958e59308e31p-1, -0x1.09e73b0c6c087p-56},
  {0x1.345f01cce37bbp-1, 0x1.1021137c71102p-55},
  {0x1.3f13fb89e96f4p-1, 0x1.ecf8b492644f0p-56},
  {0x1.4978fa3269ee1p-1, 0x1.2419a87f2a458p-56},
  {0x1.538f57b89061fp-1, -0x1.1bb74abda520cp-55},
  {0x1.5d58987169b18p-1, 0x1.0028e4bc5e7cap-57},
  {0x1.66d663923e087p-1, -0x1.6ea6febe8bbbap-56},
  {0x1.700a7c5784634p-1, -0x1.8c34d25aadef6p-56},
  {0x1.78f6bbd5d315ep-1, 0x1.406a089803740p-55},
  {0x1.819d0b7158a4dp-1, -0x1.bf76229d3b917p-56},
  {0x1.89ff5ff57f1f8p-1, -0x1.55b9a5e177a1bp-55},
  {0x1.921fb54442d18p-1, 0x1.1a62633145c07p-55},
};
// kLn2Hi has 42 significant bits and, like the high column of kLogTab, is a multiple of 2^-42. So
// for an exponent of up to 11 bits e * kLn2Hi is exact, and adding the table value to it is exact
// too. kLn2Lo carries the rest of ln 2; replacing one without the other breaks log_normal.
constexpr double kLn2Hi = 0x1.62e42fefa3800p-1, kLn2Lo = 0x1.ef35793c76730p-45;
// ln 2 / 128 in two parts. The high part has 29 significant bits, so its product with the integer
// N of exp_core, below 2^18 in size for |xh| <= 746, is exact.
constexpr double kLn2o128Hi = 0x1.62e42ff000000p-8, kLn2o128Lo = -0x1.718432a1b0e26p-42;
// 128 / ln 2, about 184.66: the number of table steps of 2^(1/128) per unit of the argument.
constexpr double kInvLn2x128 = 0x1.71547652b82fep+7;
// pi/2 cut into pieces. The first two have 31 and 32 significant bits, so their products with an
// integer below 2^20 are exact; kPio2_3 is a full double and needs two_prod_short, and kPio2_3t is
// the remainder after it.
constexpr double kPio2_1 = 0x1.921fb54400000p+0, kPio2_2 = 0x1.0b4611a600000p-34, kPio2_3 = 0x1.3198a2e037073p-69, kPio2_3t = 0x1.129024e088a68p-123;
// The Hi and Lo pairs here and below are unevaluated sums: Hi is the constant rounded to double
// and Lo is what that rounding dropped.
constexpr double kPio2Hi = 0x1.921fb54442d18p+0, kPio2Lo = 0x1.1a62633145c07p-54;
constexpr double kPiHi = 0x1.921fb54442d18p+1, kPiLo = 0x1.1a62633145c07p-53;
constexpr double kInvLn10Hi = 0x1.bcb7b1526e50ep-2, kInvLn10Lo = 0x1.95355baaafad3p-57;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
// kPio2_3 split in halves (as split() does).
constexpr double kPio2_3h = 134217729.0 * kPio2_3 - (134217729.0 * kPio2_3 - kPio2_3), kPio2_3l = kPio2_3 - kPio2_3h;
// 2/pi in 32-bit words, the first word holding bits 2^-1 .. 2^-32
const uint32_t kTwoOverPiBits[48] = {
  0xa2f9836e, 0x4e441529, 0xfc2757d1, 0xf534ddc0, 0xdb629599, 0x3c439041,
  0xfe5163ab, 0xdebbc561, 0xb7246e3a, 0x424dd2e0, 0x06492eea, 0x09d1921c,
  0xfe1deb1c, 0xb129a73e, 0xe88235f5, 0x2ebb4484, 0xe99c7026, 0xb45f7e41,
  0x3991d639, 0x835339f4, 0x9c845f8b, 0xbdf9283b, 0x1ff897ff, 0xde05980f,
  0xef2f118b, 0x5a0a6d1f, 0x6d367ecf, 0x27cb09b7, 0x4f463f66, 0x9e5fea2d,
  0x7527bac7, 0xebe5f17b, 0x3d0739f7, 0x8a5292ea, 0x6bfb5fb1, 0x1f8d5d08,
  0x56033046, 0xfc7b6bab, 0xf0cfbc20, 0x9af6a2e3, 0x6b7b5222, 0x6f99f1e0,
  0xcff5730c, 0x5e04d9fe, 0xd5dccc3e, 0x9b971060, 0x2dd08082, 0x29434222
};

inline uint64_t bits(double x) { uint64_t u; __builtin_memcpy(&u, &x, 8); return u; }
inline double from_bits(uint64_t u) { double x; __builtin_memcpy(&x, &u, 8); return x; }
inline double fabs_(double x) { return from_bits(bits(x) & 0x7fffffffffffffffull); }
// Joins the magnitude of x to the sign of s by bits, so it also works for zeros and infinities.
// The odd functions compute on |x| and restore the sign through it.
inline double with_sign(double x, double s) {
  return from_bits((bits(x) & 0x7fffffffffffffffull) | (bits(s) & 0x8000000000000000ull));
}
// 2^n for -1022 <= n <= 1023.
inline double pow2(int n) { return from_bits(uint64_t(n + 1023) << 52); }
// v * 2^n for any n, rounding once at the end.
inline double scale(double v, int n) {
  // pow2 cannot build 2^1024, yet exp near its upper limit needs k = 1024: v is first multiplied
  // by 2^1023 and the remaining 2^1 is applied at the end. An n still above 1023 after two steps
  // is clamped, as the result has long overflowed by then for the values near 1 that callers pass.
  if (n > 1023) { v *= pow2(1023); n -= 1023; if (n > 1023) { v *= pow2(1023); n -= 1023; if (n > 1023) n = 1023; } }
  else if (n < -1022) {
    // The step is 2^-969, 53 binades above the smallest normal number, and not 2^-1022. For v near
    // 1 the intermediate stays normal with its full 53 bits, so a subnormal result is rounded just
    // once, by the last multiplication. For n = -1030 the factors are 2^-969 and 2^-61.
    v *= pow2(-969); n += 969;
    if (n < -1022) { v *= pow2(-969); n += 969; if (n < -1022) n = -1022; }
  }
  return v * pow2(n);
}
constexpr double kInf = __builtin_inf();
constexpr double kNaN = __builtin_nan("");

// Error-free transforms: a + b = s + e, a * b = p + e exactly.
inline void two_sum(double a, double b, double& s, double& e) {
  // Needs no order of magnitude between a and b: bb is the part of b that reached s, and e
  // collects what either operand lost. The operations must stay exactly as written; algebraic
  // simplification would turn e into 0.
  s = a + b; double bb = s - a; e = (a - (s - bb)) + (b - bb);
}
// Exact, so two_sum's s and e, when a = 0 or |a| >= |b|; but for b = -0
// it gives e = -0 where two_sum gives +0.
inline void fast_two_sum(double a, double b, double& s, double& e) {
  // Half the work of two_sum, but when |a| < |b| with a not zero, e may miss part of the error. So
  // call sites must have the larger operand first.
  s = a + b; e = b - (s - a);
}
// The factor is 2^27 + 1. h receives the upper half of the bits of a and l the remainder, both
// short enough that products of halves are exact. The product c overflows for |a| from about
// 2^996, so callers must keep a below that.
inline void split(double a, double& h, double& l) {
  double c = 134217729.0 * a; h = c - (c - a); l = a - h;
}
// The rounding error e is rebuilt from the four exact products of halves. It is exact only while
// none of them overflows or underflows, which is why atan2 and hypot rescale extreme operands
// before they get here.
inline void two_prod(double a, double b, double& p, double& e) {
  p = a * b; double ah, al, bh, bl; split(a, ah, al); split(b, bh, bl);
  e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}
// two_prod for a b of at most 26 significant bits, a split as ah + al: b
// splits as b + 0, and the terms with that 0 drop out, as adding a zero to
// a sum that is never -0 leaves it as it is.
inline void two_prod_short(double a, double ah, double al, double b, double& p, double& e) {
  p = a * b;
  // With b at most 26 bits long, ah * b and al * b are both exact, so one split is enough. A
  // longer b would silently make e inexact.
  e = (ah * b - p) + al * b;
}

// ---- trigonometric -------------------------------------------------------

// Exact reduction of a finite x: x * 2/pi = n + f, |f| <= 1/2; returns n mod 4
// and r = f * pi/2 as rh + rl.
int reduce_big(double x, double& rh, double& rl) {
  // Only the exponent and mantissa fields are used, so the sign of x is ignored and reduce()
  // restores it. The implicit leading bit is added without a test, which requires a normal x.
  uint64_t u = bits(x);
  int ex = int((u >> 52) & 0x7ff);
  uint64_t m = (u & 0xfffffffffffffull) | (1ull << 52);
  int e = ex - 1075;  // |x| = m * 2^e
  // Word i of 2/pi has the lowest weight 2^-(32(i+1)), so for i <= (e - 34) / 32 its product with
  // m * 2^e is a multiple of 4 and cannot change n mod 4 or f. For e = 34 word 0 contributes
  // multiples of 2^34 * 2^-32 = 4 and is skipped. The largest e, 971, gives i0 = 30, so the last
  // word read is 37 of 48.
  int i0 = e >= 34 ? (e - 34) / 32 + 1 : 0;
  constexpr int K = 8;  // words of 2/pi: 256 bits past the first one that counts
  // P = m * (the K words of 2/pi from word i0), schoolbook by 32-bit words:
  // first the low half of m, then the high half (below 2^21) one word up.
  // Two zero words past the product's K + 2 let bit64 read three words.
  uint32_t P[K + 4] = {};
  uint64_t ml = m & 0xffffffffu, mh = m >> 32, carry = 0;
  const uint32_t* w = kTwoOverPiBits + i0;
#pragma GCC unroll 8
  for (int j = 0; j < K; ++j) {
    // The sum cannot overflow: (2^32 - 1)^2 plus a 32-bit carry is below 2^64. The words of 2/pi
    // are stored most significant first, hence the index K - 1 - j, while P is least significant
    // first.
    uint64_t t = uint64_t(w[K - 1 - j]) * ml + carry;
    P[j] = uint32_t(t);
    carry = t >> 32;
  }
  P[K] = uint32_t(carry);
  carry = 0;
#pragma GCC unroll 8
  for (int j = 0; j < K; ++j) {
    // Even with both the old word and the carry added the maximum is (2^32 - 1)^2 + 2(2^32 - 1) =
    // 2^64 - 1, which still fits.
    uint64_t t = uint64_t(w[K - 1 - j]) * mh + P[j + 1] + carry;
    P[j + 1] = uint32_t(t);
    carry = t >> 32;
  }
  P[K + 1] = uint32_t(carry);
  // Binary point of P: bit pb is the units bit. As |x| > pi/4, pb is
  // 223 .. 309, so every bit read lies in 95 .. 372, inside P.
  int pb = 32 * K + 32 * i0 - e;
  auto bit64 = [&P](int s) {  // bits s .. s+63 of P
    int q = s >> 5, r = s & 31;
    uint64_t lo = P[q] | uint64_t(P[q + 1]) << 32;
    uint64_t hi = P[q + 2];
    // For r = 0 the shift of hi would be by 64, which is undefined in C++, so that case returns lo
    // alone.
    return r ? (lo >> r) | (hi << (64 - r)) : lo;
  };
  // The units bit and the one above it are n mod 4; higher bits are whole turns and are dropped.
  int n = int((bit64(pb) & 3));
  // a:b is the fraction f as a 128-bit number, a holding the bits 2^-1 to 2^-64.
  uint64_t a = bit64(pb - 64), b = bit64(pb - 128);
  bool neg = false;
  if (a >> 63) {  // f >= 1/2: take f - 1
    // Rounding n up to the nearest multiple makes the remainder negative. For f = 0.75, n grows by
    // one and 1 - f = 0.25 is kept as a magnitude, with neg recording the sign.
    n = (n + 1) & 3; neg = true;
    // Negates the 128-bit number a:b in two's complement; the +1 carries into a only when b
    // becomes 0.
    b = ~b + 1; a = ~a + (b == 0 ? 1 : 0);
  }
  // Leading zeros of a:b measure how far the subtraction of n cancelled. __builtin_clzll is
  // undefined for 0, so each word is tested first.
  int lz = a ? __builtin_clzll(a) : b ? 64 + __builtin_clzll(b) : 128;
  // Too few bits remain to give a meaningful remainder, so it is returned as zero. This also keeps
  // lz = 128 (both words zero) from causing a shift by 64 below.
  if (lz >= 120) { rh = 0; rl = 0; return n; }
  uint64_t A, B;
  // lz is 0 only for f = 1/2 exactly, where the negated a keeps its top bit. It needs its own case
  // because b >> 64 would be undefined.
  if (lz == 0) { A = a; B = b; }
  else if (lz < 64) { A = (a << lz) | (b >> (64 - lz)); B = b << lz; }
  else { A = b << (lz - 64); B = 0; }
  // After normalising, the top 53 bits of A convert to double exactly, and fh is at least
  // 2^(-1-lz).
  double fh = double(A >> 11) * pow2(-53 - lz);
  // The next 53 bits, 11 from A and 42 from B, follow directly below those of fh, so fh + fl
  // carries up to 106 bits of f.
  double fl = double(((A & 0x7ff) << 42) | (B >> 22)) * pow2(-106 - lz);
  double sh, sl;
  fast_two_sum(fh, fl, sh, sl);
  double ph, pl;
  // r = f * pi/2 in double-double: the product of the high parts is exact, and the two cross
  // products are small enough for plain arithmetic.
  two_prod(sh, kPio2Hi, ph, pl);
  pl += sh * kPio2Lo + sl * kPio2Hi;
  fast_two_sum(ph, pl, rh, rl);
  if (neg) { rh = -rh; rl = -rl; }
  return n;
}

// x = n pi/2 + rh + rl for finite |x| >= 2^-27; returns n mod 4.
inline int reduce(double x, double& rh, double& rl) {
  double ax = fabs_(x);
  // Up to pi/4 the argument is already reduced: n is 0 and r is x itself, with no error.
  if (ax <= 0x1.921fb54442d18p-1) { rh = x; rl = 0; return 0; }
  if (ax < 0x1p20) {
    // Adding and subtracting 1.5 * 2^52 rounds to the nearest integer, for negative values too,
    // since at that size a double has no fraction bits. For x = 10, 10 * 2/pi = 6.37 gives kd = 6,
    // a remainder of 10 - 9.4248 = 0.5752 and n = 6 & 3 = 2.
    double kd = (x * kTwoOverPi + 0x1.8p52) - 0x1.8p52;
    // kd has at most 20 bits, so kd * kPio2_1 is exact, and the difference of two nearly equal
    // numbers loses nothing. The bound 0x1p20 in the test above depends on the lengths of the pi/2
    // parts.
    double r1 = x - kd * kPio2_1;
    double a, ae, b, be, c, ce;
    two_sum(r1, -(kd * kPio2_2), a, ae);
    two_prod_short(kPio2_3, kPio2_3h, kPio2_3l, kd, b, be);  // |kd| < 2^20
    // |b| < 2^-48: two_sum's c and ce whenever |a| >= |b|; else |rh| < 2^-44
    // and the result is not used.
    fast_two_sum(a, -b, c, ce);
    // Gathers the rounding errors of the two sums and of the product, plus the product with the
    // last piece of pi/2. Their signs follow from subtracting b and be.
    double tail = ae + ce - be - kd * kPio2_3t;
    fast_two_sum(c, tail, rh, rl);
    // When x is very close to a multiple of pi/2 the leading bits cancel and the error of this
    // short reduction grows relative to rh. Such arguments, like those from 2^20 up, go on to the
    // exact reduction below. The mask gives n mod 4 for negative kd as well: -1 & 3 is 3.
    if (fabs_(rh) > 0x1p-30) return int(int64_t(kd) & 3);
  }
  double sh, sl;
  int n = reduce_big(ax, sh, sl);
  // reduce_big worked on |x|. For negative x the remainder changes sign and n becomes -n mod 4, so
  // n = 1 turns into 3 while 0 and 2 stay.
  if (x < 0) { rh = -sh; rl = -sl; n = (4 - n) & 3; } else { rh = sh; rl = sl; }
  return n;
}

inline void two_prod_split(double a, double ah, double al, double b, double bh, double bl,
                           double& p, double& e) {
  p = a * b;
  // The error term of two_prod with both splits supplied, for operands whose halves are already
  // known. ah, al and bh, bl must be the halves of exactly this a and b.
  e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}
// The high sin and cos of the table split into halves once, at compile time.
struct TrigSplit {
  double v[52][4];  // sin hi: high, low half; cos hi: high, low half
  constexpr TrigSplit() : v() {
    // k = 0 takes the high sine and k = 1 the high cosine; the low parts need no split because
    // they enter only rounded products.
    for (int j = 0; j < 52; ++j)
      for (int k = 0; k < 2; ++k) {
        // The same arithmetic as split(), written out because split() is not constexpr.
        double a = kSinCosTab[j][2 * k], c = 134217729.0 * a, h = c - (c - a);
        v[j][2 * k] = h;
        v[j][2 * k + 1] = a - h;
      }
  }
};
constexpr TrigSplit kTrigSplit;

// r = rh + rl, |r| <= ~pi/4, is split as r = j/64 + d with |d| <= 1/128;
// sin d - d and cos d - 1 come from short Taylor series, and the table
// gives sin(j/64), cos(j/64) in double-double.
struct TrigArg {
  const double* t;  // kSinCosTab row
  const double* ts;  // kTrigSplit row
  double dh, dl;    // d
  double dhh, dhl;  // dh split in halves
  double sd;        // sin d - dh - dl
  double cm;        // cos d - 1
  bool neg;         // r < 0: work on |r|
};
inline void trig_split(double rh, double rl, TrigArg& a) {
  a.neg = rh < 0;
  // Working on |r| keeps j nonnegative. The cosine is even and needs no correction; ksin undoes
  // the sign at its end.
  if (a.neg) { rh = -rh; rl = -rl; }
  // Nearest j for r = j/64 + d. As |r| stays near pi/4, 64 r is about 50.3 at most and j reaches
  // 50, within the 52 rows. For r = 0.5752, 64 r = 36.8 gives j = 37 and d = 0.5752 - 0.578125 =
  // -0.0029.
  int j = int(rh * 64.0 + 0.5);
  a.t = kSinCosTab[j];
  a.ts = kTrigSplit.v[j];
  // Exact: j / 64 is a short number and close to rh, so the subtraction does not round. The low
  // part rl passes unchanged into dl.
  a.dh = rh - j * 0.015625;
  a.dl = rl;
  split(a.dh, a.dhh, a.dhl);
  double z = a.dh * a.dh;
  // The terms -d^3/6, d^5/120, -d^7/5040 and d^9/362880. The leading d is left out so that ksin
  // and kcos can multiply it exactly instead of rounding it into this sum.
  a.sd = a.dh * z * (-0x1.5555555555555p-3 + z * (0x1.1111111111111p-7 + z * (-0x1.a01a01a01a01ap-13 +
      z * 0x1.71de3a556c734p-19)));
  // The last term, - dh * dl, is the first-order effect of the low part dl on the cosine.
  a.cm = z * (-0.5 + z * (0x1.5555555555555p-5 + z * (-0x1.6c16c16c16c17p-10 + z * 0x1.a01a01a01a01ap-16))) -
         a.dh * a.dl;
}
// sin r = hi + lo.
inline void ksin(const TrigArg& a, double& hi, double& lo) {
  const double* t = a.t;
  double p, e1, s, e2;
  // Addition formula: with S and C the table's sin(j/64) and cos(j/64), sin r = S + C d + C (sin d
  // - d) + S (cos d - 1). Only C * dh is large enough to need an exact product.
  two_prod_split(t[2], a.ts[2], a.ts[3], a.dh, a.dhh, a.dhl, p, e1);
  fast_two_sum(t[0], p, s, e2);  // sin(j/64) = 0 or > 1/64 > |p|
  // All the small terms go into one rounded sum: the two rounding errors, the low table parts, and
  // the products with dl, sd and cm. Their own rounding is far below the last bit of s.
  double tail = e1 + e2 + t[1] + t[3] * a.dh + t[2] * (a.dl + a.sd) + t[0] * a.cm;
  fast_two_sum(s, tail, hi, lo);
  if (a.neg) { hi = -hi; lo = -lo; }
}
// cos r = hi + lo.
inline void kcos(const TrigArg& a, double& hi, double& lo) {
  const double* t = a.t;
  double p, e1, c, e2;
  // Here cos r = C - S d - S (sin d - d) + C (cos d - 1), the counterpart of ksin with the sine
  // terms subtracted.
  two_prod_split(t[0], a.ts[0], a.ts[1], a.dh, a.dhh, a.dhl, p, e1);
  // cos(j/64) > 0.7 > |p|; only for p = 0 may e2 be -0 (for two_sum's +0),
  // and then e2 - e1 + t[3] is t[3], or +0 for j = 0, either way.
  fast_two_sum(t[2], -p, c, e2);
  double tail = e2 - e1 + t[3] - t[1] * a.dh - t[0] * (a.dl + a.sd) + t[2] * a.cm;
  fast_two_sum(c, tail, hi, lo);
}

// Shares one reduction between both results and uses the same kernels and final sums as sin and
// cos, so it agrees with them bit for bit. Keep the three in step when changing a cutoff or a
// kernel.
inline void sincos_(double x, double& s, double& c) {
  double ax = fabs_(x);
  // Written as a negated comparison so that NaN is caught along with the infinities; x - x is then
  // NaN in both cases.
  if (!(ax < kInf)) { s = c = x - x; return; }
  // Below 2^-27 the next terms, x^3/6 and x^2/2, are under half a unit in the last place of x and
  // of 1. Returning x also keeps the sign of a zero.
  if (ax < 0x1p-27) { s = x; c = 1.0; return; }
  double rh, rl;
  int n = reduce(x, rh, rl);
  TrigArg a;
  trig_split(rh, rl, a);
  double sh, sl, ch, cl;
  ksin(a, sh, sl);
  kcos(a, ch, cl);
  double sv = sh + sl, cv = ch + cl;
  // Quarter turns: adding pi/2 turns (sin, cos) into (cos, -sin). For x = 10, n is 2 and sin 10 =
  // -sin 0.5752 = -0.5440.
  switch (n) {
    case 0: s = sv; c = cv; break;
    case 1: s = cv; c = -sv; break;
    case 2: s = -sv; c = -cv; break;
    default: s = -cv; c = sv; break;
  }
}

// ---- exponential and logarithm -----------------------------------------

// exp(xh + xl) = (hi + lo) * 2^k for |xh| <= ~746.
inline void exp_core(double xh, double xl, double& hi, double& lo, int& k) {
  // N = round(xh * 128 / ln 2), so that exp(x) = 2^k * 2^(j/128) * exp(r) with |r| <= about ln 2 /
  // 256 = 0.0027. For xh = 1 the product is 184.66, N is 185, j is 57, k is 1 and r is -0.0018.
  double kd = (xh * kInvLn2x128 + 0x1.8p52) - 0x1.8p52;
  int N = int(int64_t(kd));
  // The mask gives j in 0..127 for negative N too, and the shift rounds k down to match: N = -185
  // gives j = 71 and k = -2, as -2 * 128 + 71 = -185.
  int j = N & 127;
  k = N >> 7;  // (N - j) / 128
  // Exact product with the short high part; the low part is subtracted through two_sum, so its
  // rounding error survives in re.
  double r1 = xh - kd * kLn2o128Hi;
  double rh, re;
  two_sum(r1, -(kd * kLn2o128Lo), rh, re);
  // xl joins only after the reduction, so it must be tiny next to xh. pow renormalises its product
  // for this reason.
  double rl = re + xl;
  // p = exp(r) - 1 by its Taylor series up to r^6/720. The low part enters as rl + rl * rh, the
  // first two orders of its effect.
  double p = rh + (rl + rl * rh + rh * rh * (0.5 + rh * (0x1.5555555555555p-3 + rh * (0x1.5555555555555p-5 +
      rh * (0x1.1111111111111p-7 + rh * 0x1.6c16c16c16c17p-10)))));
  double th = kExp2Tab[j][0], tl = kExp2Tab[j][1];
  // Forms (th + tl)(1 + p) without the leading th. The sum l is below 1% of th, which is the order
  // fast_two_sum needs.
  double l = tl + th * p + tl * p;
  fast_two_sum(th, l, hi, lo);
}

// 1/F for the log table, rounded.
struct LogInv {
  double v[93];
  // Row j of kLogTab belongs to F = (j + 90) / 128, so its reciprocal is 128 / (j + 90). The
  // offset 90 must match the first table row and the index in log_normal.
  constexpr LogInv() : v() { for (int j = 0; j < 93; ++j) v[j] = 128.0 / (j + 90); }
};
constexpr LogInv kLogInv;

// log(x) = hi + lo for the bits u of a normal x > 0, times 2^e0.
[[gnu::always_inline]] inline void log_normal(uint64_t u, int e0, double& hi, double& lo) {
  // x = m 2^e with m in (0.70703125, 1.4140625], halved from [1, 2) above
  // 1.4140625 by the mantissa bits; j = the nearest F = j/128 to m
  // (m 128 + 0.5 is exact), also from the bits.
  uint64_t mf = u & 0xfffffffffffffull;
  // 0x6a in the top mantissa bits is 1.4140625. Halving larger mantissas centres m around 1, so e
  // is 0 on both sides of x = 1 and e ln 2 never cancels against log m there.
  int up = mf > 0x6a00000000000ull;
  int e = e0 + int(u >> 52) - 1023 + up;
  double m = from_bits(mf | uint64_t(0x3ff - up) << 52);
  // Shifting by 45 bits turns the integer mantissa into m * 128; one more bit is shifted when m
  // was halved, and the added half rounds to nearest. j lies in 91..181, inside the table. For x =
  // 3, m is 0.75, e is 2, j is 96 and f is 0, giving 2 ln 2 + log 0.75 = 1.0986.
  int j = int(((mf | 1ull << 52) + (1ull << (44 + up))) >> (45 + up));
  const double* t = kLogTab[j - 90];
  // log m = log F + log(1 + f/F). F is so close to m that the subtraction is exact.
  double F = t[0], f = m - F, inv = kLogInv.v[j - 90];
  double qh = f * inv, ph, pl;  // corrected by the exact residual below
  double qhh, qhl;
  split(qh, qhh, qhl);
  two_prod_short(qh, qhh, qhl, F, ph, pl);  // F has 8 bits
  // The quotient's rounding error: f - qh * F is formed exactly up to the last step and divided by
  // F again, so qh + ql is f / F to about twice double precision.
  double ql = ((f - ph) - pl) * inv;
  double ed = double(e);
  // Exact, since both terms are multiples of 2^-42 and the sum stays below 2^10. Hence no error
  // term is needed for this addition.
  double A = ed * kLn2Hi + t[1];
  double zh, zl;
  // The square of qh is needed exactly because -u^2/2 is too large to be rounded into the tail.
  two_prod_split(qh, qhh, qhl, qh, qhh, qhl, zh, zl);
  // u^3/3 - u^4/4 + ... - u^10/10, in Estrin's order for a short chain.
  double z2 = zh * zh;
  double c = qh * zh * ((0x1.5555555555555p-2 - 0.25 * qh) + zh * (0.2 - 0x1.5555555555555p-3 * qh) +
      z2 * ((0x1.2492492492492p-3 - 0.125 * qh) + zh * (0x1.c71c71c71c71cp-4 - 0.1 * qh)));
  // The small parts together. The term - qh * ql is the change that ql makes in -u^2/2; ql itself
  // is the change in u.
  double B = ed * kLn2Lo + t[2] + ql - qh * ql + c;
  double S, e1, S2, e2;
  // |qh| <= 2^-8 / F < 0.0056 < |log(129/128)|, so A = 0 (e = 0, F = 1) or
  // |A| > |qh|, and S = 0 or |S| > |zh|: fast_two_sum gives two_sum's pairs
  // (but for x = 1, where e2 may be -0 for +0, which e1 = +0 makes +0 again
  // in the tail).
  fast_two_sum(A, qh, S, e1);
  // Adds -u^2/2 as the third large term; the sums run from the largest term down, so the cheap
  // fast_two_sum is enough.
  fast_two_sum(S, -0.5 * zh, S2, e2);
  double tail = e1 + e2 - 0.5 * zl + B;
  fast_two_sum(S2, tail, hi, lo);
}

// log(x) = hi + lo for finite x > 0.
inline void log_dd(double x, double& hi, double& lo) {
  uint64_t u = bits(x);
  // A subnormal has no implicit leading bit and would break the field extraction in log_normal.
  // Multiplying by 2^54 makes it normal without rounding, and e0 = -54 takes the factor back out.
  if (u < (1ull << 52)) { log_normal(bits(x * 0x1p54), -54, hi, lo); return; }
  log_normal(u, 0, hi, lo);
}

// x is normal, finite and > 0.
inline bool positive_normal(uint64_t u) { return u - (1ull << 52) < (0x7ffull << 52) - (1ull << 52); }

// ---- arctangent -----------------------------------------------------------

// atan(xh + xl) = hi + lo for 0 <= x <= 1.
inline void atan_small(double xh, double xl, double& hi, double& lo) {
  // Nearest c = j/32; x <= 1 gives j <= 32, the last row. Then atan x = atan c + atan t with t =
  // (x - c) / (1 + x c) and |t| <= 1/64. For x = 0.6, j is 19, c is 0.59375 and t is 0.0046:
  // 0.5358 + 0.0046 = 0.5404.
  int j = int(xh * 32.0 + 0.5);
  double t = xh, tl = xl;
  if (j > 0) {
    double c = j * 0.03125;
    double num = xh - c;
    double d0, dl0, dh, de, xhh, xhl;
    split(xh, xhh, xhl);
    two_prod_short(xh, xhh, xhl, c, d0, dl0);  // c has 6 bits
    fast_two_sum(1.0, d0, dh, de);  // d0 < 2
    // The denominator 1 + x c as dh + dl; the low part of x enters here and again in the numerator
    // below.
    double dl = de + dl0 + xl * c;
    double inv = 1.0 / dh;
    t = num * inv;  // corrected by the exact residual below
    double ph, pl;
    two_prod(t, dh, ph, pl);
    // First-order correction of t: the exact remainder num - t * dh, plus the low part of the
    // numerator, minus what dl adds to the product.
    tl = ((num - ph) - pl + xl - t * dl) * inv;
  }
  double z = t * t;
  // The series of atan t without its first term: -t^3/3 + t^5/5 and so on up to t^13/13. The
  // leading t is added separately to keep its full precision.
  double p = t * z * (-0x1.5555555555555p-2 + z * (0x1.999999999999ap-3 + z * (-0x1.2492492492492p-3 +
      z * (0x1.c71c71c71c71cp-4 + z * (-0x1.745d1745d1746p-4 + z * 0x1.3b13b13b13b14p-4)))));
  double S, e;
  fast_two_sum(kAtanTab[j][0], t, S, e);  // |t| <= 1/64 < atan(1/32), or j = 0
  // tl is weighted by 1 - z, the leading part of the derivative 1 / (1 + t^2).
  fast_two_sum(S, e + kAtanTab[j][1] + tl * (1 - z) + p, hi, lo);
}

// atan((yh + yl) / (xh + xl)) = hi + lo in [0, pi/2] for 0 <= y, 0 < x, the
// two within 2^±64 of each other and of moderate size.
inline void atan_ratio(double yh, double yl, double xh, double xl, double& hi, double& lo) {
  double ph, pl;
  // Dividing the smaller by the larger keeps the quotient in [0, 1], the domain of atan_small. The
  // other branch uses atan(y/x) = pi/2 - atan(x/y).
  if (yh <= xh) {
    double inv = 1.0 / xh, q = yh * inv;
    two_prod(q, xh, ph, pl);
    // Residual of the rounded quotient: yh - q * xh is recovered through two_prod, then the low
    // parts of both operands are applied. Since inv is only a rounded reciprocal, q alone would
    // not be the correctly rounded quotient.
    double ql = ((yh - ph) - pl + yl - q * xl) * inv;
    atan_small(q, ql, hi, lo);
  } else {
    double inv = 1.0 / yh, q = xh * inv;
    two_prod(q, yh, ph, pl);
    double ql = ((xh - ph) - pl + xl - q * yl) * inv;
    double ah, al, s, e;
    atan_small(q, ql, ah, al);
    fast_two_sum(kPio2Hi, -ah, s, e);
    // Subtracting from pi/2 in double-double: e holds the rounding of the high parts, and al has
    // the opposite sign to kPio2Lo because the arctangent is subtracted.
    fast_two_sum(s, e + kPio2Lo - al, hi, lo);
  }
}

// atan_ratio for yl = xl = 0: the residuals lose their "+ 0 - q 0", which
// only turns a -0 into +0, and (v - ph) - pl for v > 0 is never -0.
[[gnu::always_inline]] inline void atan_ratio_exact(double y, double x, double& hi, double& lo) {
  double ph, pl;
  if (y <= x) {
    double inv = 1.0 / x, q = y * inv;
    two_prod(q, x, ph, pl);
    atan_small(q, ((y - ph) - pl) * inv, hi, lo);
  } else {
    double inv = 1.0 / y, q = x * inv;
    two_prod(q, y, ph, pl);
    double ah, al, s, e;
    atan_small(q, ((x - ph) - pl) * inv, ah, al);
    fast_two_sum(kPio2Hi, -ah, s, e);
    fast_two_sum(s, e + kPio2Lo - al, hi, lo);
  }
}

inline int exponent_of(double a) {  // floor(log2 a) for finite a > 0
  uint64_t u = bits(a);
  // A subnormal is scaled by 2^54 to give it a usable exponent field, and the 54 is subtracted
  // again. Zero does not belong here; atan2 and hypot deal with it before calling.
  if (u < (1ull << 52)) return int(bits(a * 0x1p54) >> 52) - 1023 - 54;
  return int(u >> 52) - 1023;
}

// sqrt(1 - a*a) = hi + lo for 0 <= a < 1.
inline void sqrt_one_minus_sq(double a, double& hi, double& lo) {
  double zh, zl, sh, se;
  two_prod(a, a, zh, zl);
  // a < 1 makes sh positive: even for the largest double below 1, a * a rounds to 1 - 2^-52. So
  // the division by 2 * r below is not by zero, and asin and acos must handle |x| = 1 before
  // calling.
  fast_two_sum(1.0, -zh, sh, se);
  double sl = se - zl;
  double r = __builtin_sqrt(sh), ph, pl;
  two_prod(r, r, ph, pl);
  hi = r;
  // One Newton step: if r * r misses the true value by d, the root is off by about d / (2 r). The
  // difference sh - r * r is formed exactly from ph and pl, and sl adds the low part of 1 - a * a.
  lo = ((sh - ph) - pl + sl) / (2 * r);
}

// ---- pow helpers --------------------------------------------------------

// 0: not an integer, 1: odd integer, 2: even integer.
inline int int_kind(double y) {
  double a = fabs_(y);
  // Doubles from 2^53 up are multiples of 2, so they count as even; infinity also ends here,
  // although pow handles it earlier.
  if (a >= 0x1p53) return 2;
  // In [2^52, 2^53) the spacing is 1: the value is an integer and its lowest bit decides.
  if (a >= 0x1p52) return (int64_t(a) & 1) ? 1 : 2;
  double t = (a + 0x1p52) - 0x1p52;  // a rounded to an integer
  // The sum rounds to nearest, so t may lie above a; stepping down makes it the floor. 3.7 gives
  // 4, then 3, which differs from 3.7, so it is not an integer; 3 gives 3, which is odd.
  if (t > a) t -= 1.0;
  if (t != a) return 0;
  return (int64_t(t) & 1) ? 1 : 2;
}

}  // namespace

extern "C" {

double sin(double x) {
  double ax = fabs_(x);
  if (!(ax < kInf)) return x - x;
  if (ax < 0x1p-27) return x;
  double rh, rl, h, l;
  int n = reduce(x, rh, rl);
  TrigArg a;
  trig_split(rh, rl, a);
  // An odd quarter turn swaps sine and cosine; only the kernel that is needed is run.
  if (n & 1) kcos(a, h, l); else ksin(a, h, l);
  double v = h + l;
  // Bit 1 of n is a half turn, which negates the sine.
  return n & 2 ? -v : v;
}

double cos(double x) {
  double ax = fabs_(x);
  if (!(ax < kInf)) return x - x;
  if (ax < 0x1p-27) return 1.0;
  double rh, rl, h, l;
  int n = reduce(x, rh, rl);
  TrigArg a;
  trig_split(rh, rl, a);
  if (n & 1) ksin(a, h, l); else kcos(a, h, l);
  double v = h + l;
  // The cosine is negative for n = 1 and 2, which are the values where n + 1 has bit 1 set.
  return ((n + 1) & 2) ? -v : v;
}

void sincos(double x, double* s, double* c) { sincos_(x, *s, *c); }

double tan(double x) {
  double ax = fabs_(x);
  if (!(ax < kInf)) return x - x;
  if (ax < 0x1p-27) return x;
  double rh, rl, sh, sl, ch, cl;
  int n = reduce(x, rh, rl);
  TrigArg a;
  trig_split(rh, rl, a);
  ksin(a, sh, sl);
  kcos(a, ch, cl);
  double nh = sh, nl = sl, dh = ch, dl = cl;
  // tan(r + pi/2) = -cos r / sin r. Bit 1 of n is not looked at, since the tangent repeats after
  // pi.
  if (n & 1) { nh = -ch; nl = -cl; dh = sh; dl = sl; }
  double q = nh / dh, ph, pl;
  two_prod(q, dh, ph, pl);
  // Divides the remainder of the rounded quotient, including the low parts of sine and cosine, by
  // the denominator once more. Without it q would carry the rounding of both kernels and of the
  // division.
  return q + ((nh - ph) - pl + nl - q * dl) / dh;
}

double atan(double x) {
  double ax = fabs_(x);
  if (ax != ax) return x + x;
  if (ax < 0x1p-27) return x;
  double h, l;
  if (ax <= 1.0) {
    atan_small(ax, 0.0, h, l);
  } else if (ax < 0x1p60) {
    // Written as the ratio ax / 1, which takes the branch with the reciprocal and pi/2.
    atan_ratio(ax, 0.0, 1.0, 0.0, h, l);
  } else {
    // For very large x, atan x = pi/2 - 1/x, with the later terms far too small to matter. For
    // infinity 1 / ax is 0 and the result is pi/2 rounded.
    h = kPio2Hi; l = kPio2Lo - 1.0 / ax;
  }
  return with_sign(h + l, x);
}

double atan2(double y, double x) {
  if (x != x || y != y) return x + y;
  double ay = fabs_(y), ax = fabs_(x);
  // Read from the sign bit and not by x < 0, so that -0 counts as negative: atan2(0, -0) is pi and
  // atan2(0, +0) is 0.
  bool xneg = bits(x) >> 63;
  double h, l;
  // Both of exponent -499 .. 499 and within 2^60 of each other: the common
  // case, straight to the kernel. Anything else (zeros, infinities, far
  // apart or extreme) takes the tests below.
  uint64_t bx = bits(ax) >> 52, by = bits(ay) >> 52;
  // These are unsigned, so a value below the lower limit wraps to a huge number and one comparison
  // tests both ends. The field 524 stands for the exponent -499 and 1522 for 499; zeros,
  // subnormals, infinities and extreme sizes fail the test.
  if (bx - 524 < 999 && by - 524 < 999 && by - bx + 60 <= 120) {
    atan_ratio_exact(ay, ax, h, l);
    if (xneg) {
      double s, e;
      // For negative x the angle is pi minus the one of |x|, subtracted in double-double before
      // the single final rounding.
      fast_two_sum(kPiHi, -h, s, e);
      return with_sign(s + (e + kPiLo - l), y);
    }
    return with_sign(h + l, y);
  }
  if (ay == 0) {
    return xneg ? with_sign(kPiHi, y) : y;
  } else if (ax == 0) {
    return with_sign(kPio2Hi, y);
  } else if (ay == kInf) {
    // Both infinite: the angles are 3 pi/4 for negative x and pi/4 for positive x.
    if (ax == kInf) return with_sign(xneg ? 0x1.2d97c7f3321d2p+1 : 0x1.921fb54442d18p-1, y);
    return with_sign(kPio2Hi, y);
  } else if (ax == kInf) {
    return xneg ? with_sign(kPiHi, y) : with_sign(0.0, y);
  }
  int ey = exponent_of(ay), ex = exponent_of(ax);
  if (ey - ex > 60) {
    // x / y is then below 2^-60, less than half the last place of pi/2, so the angle is pi/2
    // whatever the sign of x.
    h = kPio2Hi; l = kPio2Lo;
  } else if (ey - ex < -60) {
    // For a quotient this small atan q equals q to double precision. The plain division is the
    // only rounding, including when the result is subnormal.
    if (!xneg) return with_sign(ay / ax, y);
    double v = ay / ax;
    double s, e;
    // Here v may be anything down to zero, and two_sum catches what the subtraction from pi drops.
    two_sum(kPiHi, -v, s, e);
    return with_sign(s + (e + kPiLo), y);
  } else if (ex > -500 && ex < 500 && ey > -500 && ey < 500) {
    atan_ratio(ay, 0.0, ax, 0.0, h, l);
  } else {  // bring both near 1 so that the residual products stay exact
    int sh = -ex;
    // Multiplying both by the same power of two leaves the quotient alone. xs lands in [1, 2) and
    // ys within about 2^61 of it, well inside the range where split and two_prod are exact.
    double ys = scale(ay, sh), xs = scale(ax, sh);
    atan_ratio(ys, 0.0, xs, 0.0, h, l);
  }
  if (xneg) {
    double s, e;
    fast_two_sum(kPiHi, -h, s, e);
    double v = s + (e + kPiLo - l);
    return with_sign(v, y);
  }
  return with_sign(h + l, y);
}

double asin(double x) {
  double ax = fabs_(x);
  if (ax != ax) return x + x;
  if (ax > 1.0) return kNaN;
  if (ax < 0x1p-27) return x;
  // Must come before the root: for ax = 1 the square root is 0 and its correction would divide 0
  // by 0.
  if (ax == 1.0) return with_sign(kPio2Hi, x);
  double sh, sl, h, l;
  sqrt_one_minus_sq(ax, sh, sl);
  // asin a = atan(a / sqrt(1 - a^2)), with the root passed as a double-double, since near a = 1
  // its error would otherwise dominate.
  atan_ratio(ax, 0.0, sh, sl, h, l);
  return with_sign(h + l, x);
}

double acos(double x) {
  double ax = fabs_(x);
  if (ax != ax) return x + x;
  if (ax > 1.0) return kNaN;
  // Exact ends: they give exactly 0 and pi rounded, and they keep |x| = 1 away from
  // sqrt_one_minus_sq.
  if (x == 1.0) return 0.0;
  if (x == -1.0) return kPiHi;
  double sh, sl, h, l;
  // atan_ratio wants a positive denominator, so the zero argument is answered directly with pi/2.
  if (ax == 0) { h = kPio2Hi; l = kPio2Lo; }
  else {
    sqrt_one_minus_sq(ax, sh, sl);
    // acos a = atan(sqrt(1 - a^2) / a), the quotient of asin turned over; for negative x the
    // result is subtracted from pi below.
    atan_ratio(sh, sl, ax, 0.0, h, l);
  }
  if (x < 0) {
    double s, e;
    fast_two_sum(kPiHi, -h, s, e);
    return s + (e + kPiLo - l);
  }
  return h + l;
}

double exp(double x) {
  if (x != x) return x + x;
  // The cutoffs lie slightly outside the true limits of about 709.78 and -745.13. Arguments in
  // between are left to scale(), which overflows or underflows by itself; the tests mainly keep N
  // and k in range.
  if (x > 709.8) return kInf;
  if (x < -745.2) return 0.0;
  if (fabs_(x) < 0x1p-54) return 1.0 + x;
  double h, l;
  int k;
  exp_core(x, 0.0, h, l, k);
  return scale(h + l, k);
}

double cosh(double x) {
  double a = fabs_(x);
  if (a != a) return x + x;
  if (a < 0x1p-27) return 1.0;
  // Half of exp(a) overflows only near 710.476, later than exp itself, hence a larger cutoff than
  // in exp.
  if (a > 710.5) return kInf;
  double h, l;
  int k;
  exp_core(a, 0.0, h, l, k);
  // Beyond 22, exp(-a) is less than 2^-63 of exp(a) and drops out. The halving is done through k -
  // 1, so results stay finite where exp(a) alone would overflow.
  if (a > 22.0) return scale(h + l, k - 1);
  // k is at most 31 here, so applying 2^k to both parts is exact.
  double eh = h * pow2(k), el = l * pow2(k);
  double ih = 1.0 / eh, ph, pl;
  two_prod(ih, eh, ph, pl);
  // Low part of 1 / (eh + el): the remainder of the rounded reciprocal, less the effect of el,
  // divided by eh.
  double il = ((1.0 - ph) - pl - ih * el) / eh;
  double s, e;
  fast_two_sum(eh, ih, s, e);  // eh > 1 > ih: two_sum's pair
  return (s + (e + el + il)) * 0.5;
}

double sinh(double x) {
  double a = fabs_(x);
  if (a != a) return x + x;
  if (a < 0x1p-27) return x;
  if (a > 710.5) return with_sign(kInf, x);
  double v;
  // For small a, exp(a) and exp(-a) nearly cancel in the difference, so the Taylor series up to
  // a^13/13! is used instead. The leading a is added last to keep the rounding error small.
  if (a < 0.25) {
    double z = a * a;
    v = a + a * z * (0x1.5555555555555p-3 + z * (0x1.1111111111111p-7 + z * (0x1.a01a01a01a01ap-13 +
        z * (0x1.71de3a556c734p-19 + z * (0x1.ae64567f544e4p-26 + z * 0x1.6124613a86d09p-33)))));
  } else {
    double h, l;
    int k;
    exp_core(a, 0.0, h, l, k);
    if (a > 22.0) {
      v = scale(h + l, k - 1);
    } else {
      double eh = h * pow2(k), el = l * pow2(k);
      double ih = 1.0 / eh, ph, pl;
      two_prod(ih, eh, ph, pl);
      double il = ((1.0 - ph) - pl - ih * el) / eh;
      double s, e;
      fast_two_sum(eh, -ih, s, e);  // eh > 1 > ih: two_sum's pair
      v = (s + (e + el - il)) * 0.5;
    }
  }
  return with_sign(v, x);
}

double log(double x) {
  uint64_t u = bits(x);
  // Ordinary arguments pass with a single test. What remains below is NaN, negative numbers, both
  // zeros, infinity and the subnormals, and only the last of these reach log_dd.
  if (positive_normal(u)) {
    double h, l;
    log_normal(u, 0, h, l);
    return h + l;
  }
  if (x != x) return x + x;
  if (x < 0) return kNaN;
  if (x == 0) return -kInf;
  if (x == kInf) return x;
  double h, l;
  log_dd(x, h, l);
  return h + l;
}

double log10(double x) {
  uint64_t u = bits(x);
  double h, l, ph, pl;
  if (positive_normal(u)) {
    log_normal(u, 0, h, l);
  } else {
    if (x != x) return x + x;
    if (x < 0) return kNaN;
    if (x == 0) return -kInf;
    if (x == kInf) return x;
    log_dd(x, h, l);
  }
  two_prod(h, kInvLn10Hi, ph, pl);
  // log10 x = log x / ln 10, multiplied in double-double; the product of the two low parts is too
  // small to count. Rounding h + l first would cost accuracy in the last bit.
  pl += h * kInvLn10Lo + l * kInvLn10Hi;
  return ph + pl;
}

double log1p(double x) {
  if (x != x) return x + x;
  if (x == -1.0) return -kInf;
  if (x < -1.0) return kNaN;
  if (x == kInf) return x;
  if (fabs_(x) < 0x1p-54) return x;
  double t, tl, h, l;
  // t + tl is 1 + x exactly, so the bits of x that the sum drops are kept.
  two_sum(1.0, x, t, tl);
  log_dd(t, h, l);
  // log(t + tl) is log t + tl / t to first order. For x = 2^-53, t rounds to 1 and its log is 0,
  // and the result 2^-53 comes entirely from tl.
  return h + (l + tl / t);
}

double pow(double x, double y) {
  // Comes before the NaN test on purpose: C defines pow(x, 0) and pow(1, y) as 1 even when the
  // other argument is NaN.
  if (y == 0 || x == 1.0) return 1.0;
  if (x != x || y != y) return x + y;
  double ax = fabs_(x), ay = fabs_(y);
  if (ay == kInf) {
    if (ax == 1.0) return 1.0;
    // The result is infinite when |x| < 1 goes with y = -inf or |x| > 1 with y = +inf, and zero
    // for the two other pairs.
    return (ax < 1.0) == (y < 0) ? kInf : 0.0;
  }
  int yk = int_kind(y);
  bool xneg = bits(x) >> 63;
  // Only an odd integer power keeps the sign of a negative base. xneg comes from the sign bit, so
  // it covers -0 as well.
  double sign = (xneg && yk == 1) ? -1.0 : 1.0;
  if (ax == 0 || ax == kInf) {
    // Zero to a negative power and infinity to a positive one are infinite, the other two
    // combinations zero. pow(-0.0, -3) has big true and an odd exponent, so it gives -inf.
    bool big = (ax == 0) == (y < 0);
    return with_sign(big ? kInf : 0.0, sign);
  }
  // Must follow the cases above, since -0 and -inf do have results for a non-integer y.
  if (xneg && yk == 0) return kNaN;
  if (ax == 1.0) return sign;
  double h, l;
  log_dd(ax, h, l);
  // A rounded estimate of y log|x| settles overflow and underflow first, which keeps exp_core
  // inside its range. It also limits y: |h| is at least about 2^-53 here, so |y| stays below 2^63
  // and two_prod cannot overflow in its split.
  double w = y * h;
  if (w > 709.8) return with_sign(kInf, sign);
  if (w < -745.2) return with_sign(0.0, sign);
  double wh, wl, zh, zl;
  two_prod(y, h, wh, wl);
  // An error of d in the exponent becomes a relative error of d in the result, and the exponent
  // can reach 745. So y * h is taken exactly and y * l added; a single rounded product could cost
  // several hundred units in the last place.
  wl += y * l;
  // Renormalises so that zl is tiny next to zh, as exp_core reduces by its first argument alone.
  // For pow(2, 10) the exponent is 6.931, N is 1280, j is 0 and k is 10, giving 1024.
  fast_two_sum(wh, wl, zh, zl);
  double eh, el;
  int k;
  exp_core(zh, zl, eh, el, k);
  return with_sign(scale(eh + el, k), sign);
}

double hypot(double x, double y) {
  double ax = fabs_(x), ay = fabs_(y);
  // Tested before NaN, because an infinite side gives infinity even when the other argument is
  // NaN.
  if (ax == kInf || ay == kInf) return kInf;
  if (ax != ax || ay != ay) return x + y;
  if (ax < ay) { double t = ax; ax = ay; ay = t; }
  if (ay == 0) return ax;
  int ex = exponent_of(ax);
  // With the exponents more than 60 apart, y^2 / (2x) is far below the last place of x. The plain
  // sum returns x correctly rounded and avoids scaling y out of range.
  if (ex - exponent_of(ay) > 60) return ax + ay;
  // Brings xs into [1, 2), so the squares can neither overflow nor lose bits to underflow; ys is
  // at least 2^-60. The factor is a power of two, so the scaling does not round.
  double xs = scale(ax, -ex), ys = scale(ay, -ex);
  double a2h, a2l, b2h, b2l, sh, se;
  two_prod(xs, xs, a2h, a2l);
  two_prod(ys, ys, b2h, b2l);
  fast_two_sum(a2h, b2h, sh, se);  // xs >= ys
  double sl = se + a2l + b2l;
  double r = __builtin_sqrt(sh), ph, pl;
  two_prod(r, r, ph, pl);
  // The same Newton correction as in sqrt_one_minus_sq, with sl holding the low parts of both
  // squares and of their sum.
  double rl = ((sh - ph) - pl + sl) / (2 * r);
  // Undoes the scaling after the final sum; a length beyond the largest double becomes infinity
  // here.
  return scale(r + rl, ex);
}

// Floats convert to double exactly, so the only step added to the double function is the final
// rounding to float.
float atan2f(float y, float x) { return float(atan2(double(y), double(x))); }
float log10f(float x) { return float(log10(double(x))); }

}  // extern "C"
// clang-format on
