// The built-in English-Korean dictionary's source and its credit line.
export const dictionarySourceUrl = "https://en.wiktionary.org";
export const dictionaryAttribution = `위키낱말사전(${dictionarySourceUrl}) · CC BY-SA 4.0`;
