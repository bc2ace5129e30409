// The themes: id, shown name, category and whether it is dark. Their colours are in
// styles/themes/, one rule per id in the file of its category.

export interface Theme {
  id: string;
  name: string;
  category: string;
  dark: boolean;
}

export const ThemeTable: readonly Theme[] = [
  { id: "abyss", name: "Abyss", category: "Dark", dark: true },
  { id: "amber", name: "Amber", category: "Extreme & Retro", dark: true },
  { id: "aqua", name: "Aqua", category: "Light & Clean", dark: false },
  { id: "arctic", name: "Arctic", category: "Light & Clean", dark: false },
  { id: "azure", name: "Azure", category: "Light & Clean", dark: false },
  { id: "brutalist", name: "Brutalist", category: "Extreme & Retro", dark: false },
  { id: "candy", name: "Candy", category: "Vibrant", dark: false },
  { id: "cobalt", name: "Cobalt", category: "Dark", dark: true },
  { id: "coffee", name: "Coffee", category: "Elegant & Editorial", dark: false },
  { id: "contrast", name: "High Contrast", category: "Extreme & Retro", dark: true },
  { id: "corporate", name: "Corporate", category: "Light & Clean", dark: false },
  { id: "denim", name: "Denim", category: "Light & Clean", dark: false },
  { id: "dracula", name: "Dracula", category: "Dark", dark: true },
  { id: "editorial", name: "Editorial", category: "Elegant & Editorial", dark: false },
  { id: "elegant", name: "Elegant", category: "Elegant & Editorial", dark: false },
  { id: "forest", name: "Forest", category: "Dark", dark: true },
  { id: "glass", name: "Glass", category: "Vibrant", dark: true },
  { id: "graphite", name: "Graphite", category: "Dark", dark: true },
  { id: "honey", name: "Honey", category: "Vibrant", dark: false },
  { id: "ink", name: "Ink", category: "Extreme & Retro", dark: false },
  { id: "ios", name: "Cupertino", category: "Light & Clean", dark: false },
  { id: "luxe", name: "Luxe", category: "Elegant & Editorial", dark: true },
  { id: "material", name: "Material", category: "Light & Clean", dark: false },
  { id: "midnight", name: "Midnight", category: "Dark", dark: true },
  { id: "minimal", name: "Minimal", category: "Light & Clean", dark: false },
  { id: "mint", name: "Mint", category: "Light & Clean", dark: false },
  { id: "mocha", name: "Mocha", category: "Dark", dark: true },
  { id: "navy", name: "Navy", category: "Dark", dark: true },
  { id: "neon", name: "Neon", category: "Extreme & Retro", dark: true },
  { id: "nord", name: "Nord", category: "Dark", dark: true },
  { id: "ocean", name: "Ocean", category: "Light & Clean", dark: false },
  { id: "organic", name: "Organic", category: "Elegant & Editorial", dark: false },
  { id: "periwinkle", name: "Periwinkle", category: "Light & Clean", dark: false },
  { id: "plum", name: "Plum", category: "Dark", dark: true },
  { id: "retro", name: "Retro", category: "Extreme & Retro", dark: true },
  { id: "rose", name: "Rose", category: "Vibrant", dark: false },
  { id: "rosepine", name: "Rosé Pine", category: "Dark", dark: true },
  { id: "sapphire", name: "Sapphire", category: "Light & Clean", dark: false },
  { id: "skeuomorphic", name: "Skeuomorphic", category: "Vibrant", dark: false },
  { id: "solarized", name: "Solarized", category: "Light & Clean", dark: false },
  { id: "sunset", name: "Sunset", category: "Vibrant", dark: false },
  { id: "teal", name: "Teal", category: "Light & Clean", dark: false },
  { id: "terracotta", name: "Terracotta", category: "Elegant & Editorial", dark: false },
  { id: "vaporwave", name: "Vaporwave", category: "Extreme & Retro", dark: true },
];

/** The categories in order of first appearance, each with its themes in table order. */
export function themeGroups(): { category: string; themes: Theme[] }[] {
  const groups: { category: string; themes: Theme[] }[] = [];
  for (const t of ThemeTable) {
    let g = groups.find((x) => x.category === t.category);
    if (!g) groups.push((g = { category: t.category, themes: [] }));
    g.themes.push(t);
  }
  return groups;
}
