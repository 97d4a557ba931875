/*
 * Fills a database with demo rows: companies, their units, employees, contracts and the split of
 * contracts over units. FillDemoData picks a Plan for the size and, in one transaction, loads the
 * companies and then each company's own rows through TableLoader, which passes them to the back
 * end's BulkWriter. Each company has its own generator with a fixed seed, so adding, removing or
 * moving a draw changes the rows that follow it in that company. CompanyLogo draws the picture
 * stored with each company.
 */
#include "server/DemoData.h"

#include <array>
#include <numeric>
#include <string>
#include <vector>

#include "server/BackendTransaction.h"
#include "server/Png.h"
#include "server/Schema.h"
#include "server/detail/ValueConversion.h"

namespace server {
namespace {

using rtl::Variant;

// splitmix64: small, fast, and the same on every platform.
class Rng {
  public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        // Relies on unsigned arithmetic wrapping around on overflow.
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // In [lo, hi].
    int Between(int lo, int hi) {
        // Both ends count: Between(1, 12) adds 1 to a remainder of 0 to 11. `hi` must not be below
        // `lo`; at lo - 1 the divisor would be zero.
        return lo + static_cast<int>(Next() % static_cast<uint64_t>(hi - lo + 1));
    }
    // Chance(100) is true for every draw and Chance(0) for none, but both still use up one number.
    bool Chance(int percent) { return Between(1, 100) <= percent; }
    template <class T, size_t N>
    const T& Pick(const T (&items)[N]) {
        return items[Next() % N];
    }

  private:
    uint64_t state_;
};

constexpr const char* kMaleNames[] = {
    "José",      "Juan",     "Carlos",  "Luis",    "Andrés",    "Jorge",    "Miguel",  "Diego",
    "Alejandro", "Santiago", "Felipe",  "Camilo",  "Javier",    "Fernando", "Ricardo", "Óscar",
    "Pablo",     "Sergio",   "Manuel",  "Antonio", "Francisco", "Eduardo",  "Daniel",  "Mateo",
    "Sebastián", "Nicolás",  "Alberto", "Hernán",  "Rafael",    "Gustavo",
};
constexpr const char* kFemaleNames[] = {
    "María",   "Ana",    "Laura",   "Carolina", "Paula",    "Valentina", "Camila", "Daniela",
    "Sofía",   "Isabel", "Lucía",   "Marta",    "Patricia", "Claudia",   "Sandra", "Diana",
    "Natalia", "Andrea", "Juliana", "Gloria",   "Beatriz",  "Adriana",   "Mónica", "Liliana",
    "Teresa",  "Rosa",   "Elena",   "Pilar",    "Catalina", "Ángela",
};
constexpr const char* kSurnames[] = {
    "García",   "Rodríguez", "Martínez", "López",    "González", "Hernández", "Pérez",   "Sánchez",
    "Ramírez",  "Torres",    "Flores",   "Rivera",   "Gómez",    "Díaz",      "Reyes",   "Morales",
    "Jiménez",  "Ruiz",      "Álvarez",  "Romero",   "Vargas",   "Castro",    "Ortiz",   "Rubio",
    "Molina",   "Delgado",   "Suárez",   "Castillo", "Herrera",  "Medina",    "Aguilar", "Navarro",
    "Restrepo", "Cardona",   "Ospina",   "Londoño",  "Zapata",   "Salazar",   "Mejía",   "Quintero",
    "Peña",     "Cabrera",   "Rojas",    "Muñoz",    "Guerrero", "Vega",      "Prieto",  "Cortés",
    "Montoya",  "Echeverri",
};
constexpr const char* kUnitNames[] = {
    "Administración",
    "Ventas",
    "Producción",
    "Logística",
    "Mantenimiento",
    "Recursos Humanos",
    "Contabilidad",
    "Tesorería",
    "Compras",
    "Sistemas",
    "Control de Calidad",
    "Seguridad Industrial",
    "Mercadeo",
    "Gerencia General",
    "Planta Norte",
    "Planta Sur",
    "Bodega Central",
    "Servicio al Cliente",
    "Jurídica",
    "Auditoría Interna",
};
constexpr const char* kPositions[] = {"AUX01", "ANA02", "TEC03", "COO04",
                                      "JEF05", "GER06", "OPE07", "ASI08"};

struct Company {
    int code;
    const char* initials;
    const char* name;
    double nit;
    std::array<uint8_t, 3> colour;
};

// CompanyLogo looks a colour up at index code - 1 and a plan takes the first entries, so the codes
// must run from 1 to 10 in this order.
constexpr Company kCompanies[] = {
    {1, "CORVANE", "Corvane Industrias S.A.", 900123456, {30, 90, 160}},
    {2, "ANDINA", "Distribuidora Andina Ltda.", 800456789, {170, 60, 40}},
    {3, "SERNORTE", "Servicios Integrales del Norte S.A.S.", 901234567, {40, 130, 70}},
    {4, "TEXSUR", "Textiles del Sur S.A.", 890321654, {120, 50, 140}},
    {5, "AGROCAF", "Agroindustrial Cafetera S.A.", 891002003, {110, 80, 30}},
    {6, "CONSTRU", "Constructora Horizonte Ltda.", 830555111, {200, 120, 0}},
    {7, "LOGIPAC", "Logística del Pacífico S.A.S.", 900777888, {0, 120, 130}},
    {8, "ALIMEN", "Alimentos La Pradera S.A.", 860333222, {150, 30, 80}},
    {9, "TRANSA", "Transportes Andinos S.A.", 890444555, {60, 60, 60}},
    {10, "MEDISAL", "Clínica Medisalud S.A.S.", 901888999, {20, 100, 200}},
};

// Percentages that add up to exactly 100 in binary floating point.
const std::vector<std::vector<double>> kSmallSplits = {
    {100},        {50, 50},     {60, 40},         {70, 30},         {80, 20},     {40, 30, 30},
    {50, 25, 25}, {35, 35, 30}, {25, 25, 25, 25}, {40, 20, 20, 20}, {62.5, 37.5},
};
// Every row has ten parts, so a company needs at least ten units for these.
const std::vector<std::vector<double>> kLargeSplits = {
    {10, 10, 10, 10, 10, 10, 10, 10, 10, 10},
    {20, 15, 15, 10, 10, 10, 5, 5, 5, 5},
    {30, 10, 10, 10, 10, 10, 5, 5, 5, 5},
    {12.5, 12.5, 12.5, 12.5, 10, 10, 10, 10, 5, 5},
};

// Only the first `companies` entries of unitsPerCompany are read; the small plan leaves the rest
// at zero.
struct Plan {
    int companies;
    int unitsPerCompany[10];
    int employeesPerCompany;
    int secondContracts;  // employees with a second contract, over all companies
    int splitPercent;     // contracts with a stored split
    const std::vector<std::vector<double>>* splits;
};

// Large gives 90,000 employees and 100,000 contracts, each split in ten, so 1,000,000 unit rows.
// Small gives 300 employees, 350 contracts and 40 units. Empty never gets here, as FillDemoData
// returns before.
Plan PlanFor(DemoSize size) {
    if (size == DemoSize::Large) {
        return {10,           {200, 200, 200, 200, 200, 200, 200, 200, 200, 200}, 9000, 10000, 100,
                &kLargeSplits};
    }
    return {3, {15, 14, 11}, 100, 50, 92, &kSmallSplits};
}

Variant Text(const std::string& utf8) {
    return Variant(detail::Utf16(utf8));
}

Variant Date(int y, int m, int d) {
    return Variant(rtl::DateTime::FromParts(y, m, d));
}

std::string Clip(std::string s, size_t chars) {
    // Cut by characters, not bytes, so that no accent is split.
    size_t count = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        // A byte of the form 10xxxxxx continues a UTF-8 character, any other starts one. The cut
        // falls where the first character too many starts: for "José A" and 4 characters that is
        // byte 5, after both bytes of the é.
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (count == chars) {
                s.resize(i);
                break;
            }
            ++count;
        }
    }
    return s;
}

std::string GivenNames(Rng& rng) {
    // Drawn once, so that both names come from the same list. The second may repeat the first.
    const bool female = rng.Chance(50);
    std::string first = female ? rng.Pick(kFemaleNames) : rng.Pick(kMaleNames);
    if (rng.Chance(60)) {
        first += ' ';
        first += female ? rng.Pick(kFemaleNames) : rng.Pick(kMaleNames);
    }
    return Clip(first, 25);
}

std::string Surnames(Rng& rng) {
    std::string s = rng.Pick(kSurnames);
    s += ' ';
    s += rng.Pick(kSurnames);
    // The longest surnames in the table have 9 letters, so a pair has at most 19 characters; the
    // limit matters once longer ones are added.
    return Clip(s, 25);
}

// Padded(42, 6) gives "000042". A number longer than `width` stays whole: the max keeps the count
// of zeros from going negative, which the cast would turn into a huge length.
std::string Padded(int value, int width) {
    std::string s = std::to_string(value);
    return std::string(static_cast<size_t>(std::max(0, width - static_cast<int>(s.size()))), '0') +
           s;
}

// Column lists come from the schema, so the loader cannot drift from it.
class TableLoader {
  public:
    // Columns are taken in the order of the table definition, so a position in Row() is a position
    // in table.columns. The loading functions below set columns by number and depend on that
    // order.
    TableLoader(Backend& backend, const TableDef& table) {
        for (const auto& c : table.columns) {
            names_.push_back(c.name);
            types_.push_back(FieldTypeOf(c.type));
        }
        writer_ = backend.BulkInsert(table.name, names_, types_);
        row_.resize(names_.size());
    }
    // Sets every column to null and hands out the one row that all calls share. A column the
    // caller skips is therefore stored as null, not with the previous row's value. Fill the row
    // and call Add before asking for the next one.
    std::vector<Variant>& Row() {
        for (auto& v : row_) {
            v = Variant(rtl::Null{});
        }
        return row_;
    }
    void Add() { writer_->Add(row_); }
    // Must follow the last Add, as the writer may still hold buffered rows; destroying the loader
    // does not call it.
    void Finish() { writer_->Finish(); }

  private:
    std::vector<std::string_view> names_;
    std::vector<db::FieldType> types_;
    std::unique_ptr<BulkWriter> writer_;
    std::vector<Variant> row_;
};

struct Employee {
    double code;
};

void LoadCompanies(Backend& backend, const Plan& plan, DemoCounts& counts) {
    TableLoader gn(backend, GnEmpreTable());
    for (int c = 0; c < plan.companies; ++c) {
        const Company& co = kCompanies[c];
        auto& r = gn.Row();
        r[0] = Variant(int32_t{co.code});
        r[1] = Text(co.initials);
        r[2] = Text(co.name);
        r[3] = Variant(CompanyLogo(co.code));
        r[4] = Variant(co.nit);
        r[5] = Variant(int32_t{169});
        gn.Add();
        ++counts.companies;
    }
    gn.Finish();
}

std::vector<int> LoadUnits(Backend& backend, const Company& co, int count, DemoCounts& counts) {
    // Codes 10, 20, ...; the first company also has unit 5 next to unit 50.
    std::vector<int> codes;
    if (co.code == 1) {
        codes.push_back(5);
    }
    // The loop ends on the number of codes, not on k: company 1 with 15 units gets 5, 10, 20 and
    // so on to 140, and company 2 with 14 units gets 10 to 140.
    for (int k = 1; static_cast<int>(codes.size()) < count; ++k) {
        codes.push_back(10 * k);
    }
    TableLoader cu(backend, NmCudisTable());
    for (size_t k = 0; k < codes.size(); ++k) {
        constexpr size_t kNames = std::size(kUnitNames);
        std::string name = kUnitNames[k % kNames];
        // Names repeat with a number once all 20 are used: k = 20 gives "Administración 2" and k =
        // 199 gives "Auditoría Interna 10".
        if (k >= kNames) {
            name += ' ' + std::to_string(k / kNames + 1);
        }
        auto& r = cu.Row();
        r[0] = Variant(int32_t{co.code});
        r[1] = Variant(int32_t{codes[k]});
        r[2] = Text(name);
        cu.Add();
        ++counts.units;
    }
    cu.Finish();
    return codes;
}

void FillCompany(Backend& backend, const Plan& plan, int index, DemoCounts& counts) {
    const Company& co = kCompanies[index];
    const int units = plan.unitsPerCompany[index];
    // The remainder goes one each to the first companies: 50 second contracts over 3 companies
    // give 17, 17 and 16.
    const int seconds =
        plan.secondContracts / plan.companies + (index < plan.secondContracts % plan.companies);
    // Seeding by company code keeps one company's rows independent of the draws made for the
    // others.
    Rng rng(0xC0FFEE00ull + static_cast<uint64_t>(co.code));
    const std::vector<int> unitCodes = LoadUnits(backend, co, units, counts);

    // Identity numbers: distinct and ascending, a block of the number range
    // per company.
    std::vector<Employee> employees;
    TableLoader bi(backend, BiEmpleTable());
    for (int k = 0; k < plan.employeesPerCompany; ++k) {
        // Each employee has a slot of 9973 numbers and the draw stays inside it, so codes rise and
        // never repeat. 9000 employees take up 89,757,000 numbers of the 100,000,000 between two
        // companies; beyond 10,027 employees a block could run into the next.
        const double code = 10000000.0 + co.code * 100000000.0 + k * 9973.0 + rng.Between(0, 9972);
        employees.push_back({code});
        auto& r = bi.Row();
        r[0] = Variant(int32_t{co.code});
        r[1] = Variant(code);
        r[2] = Text(GivenNames(rng));
        r[3] = Text(Surnames(rng));
        r[4] = Text("E" + Padded(k + 1, 5));
        bi.Add();
        ++counts.employees;
    }
    bi.Finish();

    TableLoader nc(backend, NmContrTable());
    TableLoader nu(backend, NmUndieTable());
    // Working space for drawing units, refilled for each split.
    std::vector<int> order(unitCodes.size());
    int contractNo = 0;
    // Spreads the second contracts over the employees: 100 employees and 17 second contracts give
    // a step of 5. The inner max avoids a division by zero when there are none, the outer one a
    // step of zero when there are more than employees.
    const int step = std::max(1, plan.employeesPerCompany / std::max(1, seconds));
    for (int k = 0; k < plan.employeesPerCompany; ++k) {
        // With a step of 5, k = 0, 5 and so on to 80 get two contracts; 85, 90 and 95 also divide
        // evenly, and the second test stops them at 17.
        const int contracts = (k % step == 0 && k / step < seconds) ? 2 : 1;
        for (int n = 0; n < contracts; ++n) {
            ++contractNo;
            const int year = rng.Between(2000, 2024);
            const int month = rng.Between(1, 12);
            // Stops at 28 so that the day exists in every month, also when the same day is used in
            // the following year below.
            const int day = rng.Between(1, 28);
            const bool fixedTerm = rng.Chance(30);
            // The counter runs through the whole company and makes the number unique there,
            // whatever year is drawn, as in "2015-000042". Another company can have the same
            // number.
            const std::string contract = std::to_string(year) + "-" + Padded(contractNo, 6);
            const double salary = 1300000.0 + 50000.0 * rng.Between(0, 200);

            auto& r = nc.Row();
            // Positions follow NmContrTable. Those not set here (23 to 29, 32 and 34, and 13
            // unless the term is fixed) stay null from Row().
            auto col = [&](size_t i) -> Variant& { return r[i]; };
            col(0) = Variant(employees[static_cast<size_t>(k)].code);
            col(1) = Variant(int32_t{co.code});
            col(2) = Text(fixedTerm ? "F" : "I");
            col(3) = Text(contract);
            col(4) = Variant(100.0);
            col(5) = Text("M");
            col(6) = Text("N");
            col(7) = Text(rng.Chance(20) ? "S" : "N");
            col(8) = Variant(int32_t{1});
            col(9) = Text(rng.Chance(15) ? "I" : "B");
            col(10) = Variant(int32_t{rng.Between(1, 3)});
            col(11) = Date(year, month, day);
            col(12) = Date(year, month, day);
            if (fixedTerm) {
                col(13) = Date(year + 1, month, day);
            }
            col(14) = Text("1");
            col(15) = Text(rng.Chance(25) ? "S" : "N");
            col(16) = Text(rng.Pick(kPositions) + std::string(1, 'A' + rng.Between(0, 5)));
            col(17) = Text("E" + Padded(rng.Between(1, 12), 2));
            col(18) = Variant(int32_t{rng.Between(1, 5)});
            col(19) = Variant(int32_t{rng.Between(100, 140)});
            col(20) = Text("T");
            col(21) = Text("S");
            col(22) = Text(rng.Chance(93) ? "A" : "R");
            col(30) = Variant(int32_t{rng.Between(1, 2)});
            col(31) = Variant(int32_t{1});
            col(33) = Text("N");
            // One year after the start but not past 2024: a start in 2010 gives 2011, and one in
            // 2024 gives the start date itself.
            col(35) = Date(std::min(2024, year + 1), month, day);
            col(36) = Date(year, month, day);
            col(37) = Variant(salary);
            col(38) = Date(2024, 1, 1);
            col(39) = Variant(salary * 0.95);
            col(40) = Variant(int32_t{1});
            col(41) = Text("01");
            // Fills columns 42 to 48, each level in its own range of tens: 11 to 19 for the first,
            // 71 to 79 for the last.
            for (size_t lvl = 0; lvl < 7; ++lvl) {
                col(42 + lvl) =
                    Variant(int32_t{static_cast<int32_t>(lvl + 1) * 10 + rng.Between(1, 9)});
            }
            col(49) = Text("ADMIN");
            col(50) = Date(year, month, day);
            col(51) = Text("A");
            nc.Add();
            ++counts.contracts;

            // Leaves this contract without unit rows; the contract itself is already added.
            if (!rng.Chance(plan.splitPercent)) {
                continue;
            }
            const auto& split = (*plan.splits)[rng.Next() % plan.splits->size()];
            // A partial shuffle that draws distinct units: each step swaps a random entry from the
            // unused tail into place s, so no unit comes twice in one contract. With 11 units and
            // the split 50, 25, 25 the draws are among 11, 10 and 9 entries. A split must not have
            // more parts than the company has units, or the remainder below would divide by zero;
            // the small plan has at least 11 units for at most 4 parts.
            std::iota(order.begin(), order.end(), 0);
            for (size_t s = 0; s < split.size(); ++s) {
                const size_t pick = s + rng.Next() % (order.size() - s);
                std::swap(order[s], order[pick]);
                auto& u = nu.Row();
                u[0] = Text("ADMIN");
                u[1] = Date(year, month, day);
                u[2] = Text("A");
                u[3] = Variant(int32_t{co.code});
                u[4] = Variant(employees[static_cast<size_t>(k)].code);
                u[5] = Text(contract);
                // `order` holds indexes into unitCodes, not the codes themselves.
                u[6] = Variant(int32_t{unitCodes[static_cast<size_t>(order[s])]});
                u[7] = Variant(split[s]);
                nu.Add();
                ++counts.unitRows;
            }
        }
    }
    // Contracts are finished first, because the unit rows name them.
    nc.Finish();
    nu.Finish();
}

}  // namespace

bool ParseDemoSize(std::string_view text, DemoSize& size) {
    const rtl::String t = detail::Utf16(text);
    if (detail::SameNameNoCase(t, u"empty")) {
        size = DemoSize::Empty;
    } else if (detail::SameNameNoCase(t, u"small")) {
        size = DemoSize::Small;
    } else if (detail::SameNameNoCase(t, u"large")) {
        size = DemoSize::Large;
    } else {
        // `size` keeps its old value when the text is not known.
        return false;
    }
    return true;
}

const char* DemoSizeName(DemoSize size) {
    switch (size) {
        case DemoSize::Empty:
            return "empty";
        case DemoSize::Small:
            return "small";
        case DemoSize::Large:
            return "large";
    }
    // Reached only by a value outside the enumeration.
    return "?";
}

DemoCounts FillDemoData(Backend& backend, DemoSize size) {
    DemoCounts counts;
    if (size == DemoSize::Empty) {
        return counts;
    }
    const Plan plan = PlanFor(size);
    BackendTransaction transaction(backend);
    // Companies go in first, since all the other rows carry a company code.
    LoadCompanies(backend, plan, counts);
    for (int c = 0; c < plan.companies; ++c) {
        FillCompany(backend, plan, c, counts);
    }
    transaction.Commit();
    return counts;
}

rtl::Blob CompanyLogo(int company) {
    constexpr int kW = 120;
    constexpr int kH = 60;
    // Codes wrap around the ten colours: 1 gives index 0, 10 gives 9 and 11 gives 0 again. Adding
    // 10 before the remainder also keeps code 0 in range, at index 9.
    const auto& colour = kCompanies[static_cast<size_t>((company - 1 + 10) % 10)].colour;
    std::vector<uint8_t> rgb(static_cast<size_t>(kW * kH * 3));
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            std::array<uint8_t, 3> px = {255, 255, 255};
            const bool border = x < 2 || y < 2 || x >= kW - 2 || y >= kH - 2;
            const int dx = x - 30;
            const int dy = y - 30;
            // Centre (30, 30) and radius 22 put the disc at 8 to 52 both ways, clear of the border
            // and of the bars, which start at x = 60.
            const bool disc = dx * dx + dy * dy <= 22 * 22;
            // Three bars stand in for the company name beside the disc.
            const bool bar =
                x >= 60 && x < 112 &&
                ((y >= 16 && y < 22) || (y >= 27 && y < 33) || (y >= 38 && y < 44 && x < 92));
            if (border || disc) {
                px = colour;
            } else if (bar) {
                for (int k = 0; k < 3; ++k) {
                    // Half of each channel gives a darker shade: 30, 90, 160 becomes 15, 45, 80.
                    px[static_cast<size_t>(k)] =
                        static_cast<uint8_t>(colour[static_cast<size_t>(k)] / 2);
                }
            }
            // Three bytes per pixel, row after row from the top: x = 1, y = 0 is at 3, and x = 0,
            // y = 1 at 360.
            const size_t at = static_cast<size_t>((y * kW + x) * 3);
            rgb[at] = px[0];
            rgb[at + 1] = px[1];
            rgb[at + 2] = px[2];
        }
    }
    return EncodePngRgb(kW, kH, rgb);
}

}  // namespace server
