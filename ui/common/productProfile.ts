// The product's constants, shared by every screen of the page.

export interface ProductTheme {
  id: string;
  label: string;
  desc: string;
  /** Sidebar, content background and text colour of the theme's swatch. */
  preview: [string, string, string];
}

export interface ProductProfile {
  appName: string;
  examName: string;
  guideLabel: string;
  /** Prefix of the page's own local-storage keys. */
  prefix: string;
  /** A build without a theme of its own lists only the general themes. */
  theme?: ProductTheme;
  speechLang: string;
  copy: {
    fontUse: string;
    fontSample: string;
    wordSource: string;
    reopenSet: string;
  };
  vocabPrompt: {
    synonyms: string;
    sense: string;
  };
}

export const productProfile: ProductProfile = {
  appName: "lintaVARNO",
  examName: "TOEFL iBT",
  guideLabel: "TOEFL 가이드",
  prefix: "quarrow",
  theme: {
    id: "campus",
    label: "캠퍼스",
    desc: "lintaVARNO 기본: 남색 글씨와 청록 포인트, 미국 대학 캠퍼스 느낌",
    preview: ["#e9eef5", "#f6f8fb", "#13203a"],
  },
  speechLang: "en-GB",
  copy: {
    fontUse: "지문·문항·가이드",
    fontSample: "지문과 문항은",
    wordSource: "지문·스크립트·과제에서",
    reopenSet: "이 세트를 다시 풀기",
  },
  vocabPrompt: {
    synonyms: "TOEFL iBT questions might use to paraphrase it in this sense",
    sense: "academic",
  },
};
